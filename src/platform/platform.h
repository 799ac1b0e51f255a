#pragma once

namespace tamsel::platform {
}  // namespace tamsel::platform
