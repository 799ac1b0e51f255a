#include "platform/win/win_system.h"

// clang-format off
#include <windows.h>
#include <shobjidl.h>
// clang-format on

#include <locale.h>
#include <clocale>

namespace tamsel::win {

std::optional<std::wstring> installed_version(const std::wstring& app_id)
{
    // The uninstall key carries the id itself, or the id with "_is1" as some installers name it; per user first.
    const std::wstring base = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + app_id;
    for (const std::wstring& key : {base, base + L"_is1"}) {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            DWORD size = 0;
            if (RegGetValueW(root, key.c_str(), L"DisplayVersion", RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
                ERROR_SUCCESS)
                continue;
            std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
            DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
            if (RegGetValueW(root, key.c_str(), L"DisplayVersion", RRF_RT_REG_SZ, nullptr, text.data(), &got) !=
                ERROR_SUCCESS)
                continue;
            text.resize(text.find(L'\0'));  // up to the terminator the call guarantees
            return text;
        }
    }
    return std::nullopt;
}

long set_app_user_model_id(const std::wstring& id)
{
    return SetCurrentProcessExplicitAppUserModelID(id.c_str());
}

CNumericScope::CNumericScope()
{
    previous_mode_ = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
    if (const char* current = std::setlocale(LC_NUMERIC, nullptr)) previous_ = current;
    std::setlocale(LC_NUMERIC, "C");
}

CNumericScope::~CNumericScope()
{
    std::setlocale(LC_NUMERIC, previous_.c_str());
    _configthreadlocale(previous_mode_);
}

}  // namespace tamsel::win
