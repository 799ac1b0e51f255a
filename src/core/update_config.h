#pragma once

// The identity that binds this build to its update feed. The manifest address and the public key are settings
// of the build (CMake cache variables TAMSEL_MANIFEST_URL and TAMSEL_UPDATE_PUBLIC_KEY); both default to empty.

#include <QStringView>

namespace tamsel {

inline constexpr QStringView APP_ID = u"qelvar-tamsel";
inline constexpr QStringView UPDATE_CHANNEL = u"stable";

// HTTPS address of the update manifest; empty when the build has none.
extern const QStringView DEFAULT_MANIFEST_URL;

// The publisher's Ed25519 public key: Base64 of the 32 raw bytes (44 characters). Empty means no manifest is
// ever accepted.
extern const QStringView UPDATE_PUBLIC_KEY;

}  // namespace tamsel
