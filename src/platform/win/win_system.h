#pragma once

// What the program asks of the system besides files: the installed version, the taskbar identity, number
// formatting of the C run-time.

#include <optional>
#include <string>

namespace tamsel::win {

// The DisplayVersion recorded in the uninstall key of `app_id` (or of `app_id` + "_is1"), per user first, then per
// machine; nullopt when none is recorded.
std::optional<std::wstring> installed_version(const std::wstring& app_id);

// SetCurrentProcessExplicitAppUserModelID; 0 or the HRESULT of the failure.
long set_app_user_model_id(const std::wstring& id);

// Makes this thread format numbers with a '.' while it lives, whatever locale the process set.
class CNumericScope final {
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    int previous_mode_ = 0;
    std::string previous_;
};

}  // namespace tamsel::win
