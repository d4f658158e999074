#pragma once
// WebView2Loader.dll, loaded when the first web view is built, from the program's own folder: a
// second start, which builds none, never loads it, and a program without it still starts and
// tells the user that the runtime is missing.
#include <windows.h>

#include <WebView2.h>

namespace zelk::platform {

using CreateEnvironmentWithOptions = decltype(&CreateCoreWebView2EnvironmentWithOptions);

// The loader's CreateCoreWebView2EnvironmentWithOptions; null when the DLL is not beside the
// program, cannot be loaded or lacks the function. Loaded once; the DLL stays for the process.
CreateEnvironmentWithOptions webview2_environment_factory();

}  // namespace zelk::platform
