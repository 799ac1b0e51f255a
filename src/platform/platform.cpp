/*
 * Implements the platform functions that need no system-specific code: the settings base folder,
 * the build version, detached starts and the error-code helpers. In-use errors get a category of
 * their own with code 1 for the target and 2 for the source.
 */
#include "platform/platform.h"

#include <QDir>
#include <QProcess>

#ifndef TAMSEL_VERSION
// Builds that define no version report this one.
#define TAMSEL_VERSION "0.0.0"
#endif

// What is the same on every system; the rest is in platform_posix.cpp and platform_win.cpp.

namespace tamsel::platform {

QString settings_base_dir()
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty()) return local;
    return QDir::homePath();
}

QString build_version()
{
    return QStringLiteral(TAMSEL_VERSION);
}

bool start_detached(const QString& program)
{
    return QProcess::startDetached(program, {});
}

namespace {

class InUseCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "tamsel.in_use"; }
    std::string message(int) const override { return "The file is open in another program"; }
};

}  // namespace

std::error_code in_use_error(bool source)
{
    // One static category object, because categories compare by identity and is_in_use relies on
    // that.
    static const InUseCategory category;
    return {source ? 2 : 1, category};
}

bool is_in_use(const std::error_code& error)
{
    // Any code of the in-use category matches, whichever file was held.
    return error.category() == in_use_error().category();
}

bool is_source_in_use(const std::error_code& error)
{
    return error == in_use_error(true);
}

std::error_code errno_error(int value)
{
    return {value, std::generic_category()};
}

QString system_error_text(int errno_value)
{
    return error_text(errno_error(errno_value));
}

bool is_missing_error(int errno_value)
{
    return is_missing(errno_error(errno_value));
}

}  // namespace tamsel::platform
