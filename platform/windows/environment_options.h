#pragma once
// The options object handed to CreateCoreWebView2EnvironmentWithOptions.
#include <WebView2.h>

#include <string>

#include "platform/windows/com_handler.h"

namespace zelk::platform {

// The oldest runtime that has everything the backend needs without asking (the first stable
// WebView2); the newer settings are used only where the runtime offers them.
inline constexpr wchar_t minimum_runtime_version[] = L"86.0.616.0";

// Additional browser arguments and language as given, the minimum runtime version, no single
// sign-on. The WebView2 loader reads it through ICoreWebView2EnvironmentOptions.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_arguments, std::wstring language);

// The locale name of the user's default Windows UI language ("de-DE", or a neutral "de"); empty
// when Windows has none for it.
std::wstring user_interface_language();

}  // namespace zelk::platform
