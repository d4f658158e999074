#pragma once
// The WebView2 environment: WebView2Loader.dll (loaded from the program's own folder when the
// first web view is built, so a second start, which builds none, never loads it, and a program
// without it still starts and says that the runtime is missing), the options object, and the wait
// on the UI thread for a creation to complete.
#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/windows/com_handler.h"

namespace zelk::platform {

// The oldest runtime that has everything the backend needs without asking (the first stable
// WebView2); the newer settings are used only where the runtime offers them.
inline constexpr wchar_t minimum_runtime_version[] = L"86.0.616.0";

using CreateEnvironmentWithOptions = decltype(&CreateCoreWebView2EnvironmentWithOptions);

// The loader's CreateCoreWebView2EnvironmentWithOptions; null when the DLL is not beside the
// program, cannot be loaded or lacks the function. Loaded once; the DLL stays for the process.
CreateEnvironmentWithOptions webview2_environment_factory();

// Additional browser arguments and language as given, the minimum runtime version, no single
// sign-on. The WebView2 loader reads it through ICoreWebView2EnvironmentOptions.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_arguments, std::wstring language);

// The locale name of the user's default Windows UI language ("de-DE", or a neutral "de"); empty
// when Windows has none for it.
std::wstring user_interface_language();

// Dispatches this thread's window messages until `done()` holds, with the window still answering.
// Thread messages (a posted wake, WM_QUIT) are held back and posted again afterwards, so the event
// loop still sees them. False only when the message queue fails.
bool pump_messages_until(const std::function<bool()>& done);

template <typename Object>
struct Created {
  ComPtr<Object> object;
  HRESULT result = E_FAIL;
};

// Starts one asynchronous WebView2 call with a completion handler and pumps messages until the
// handler has run. `Result` is what the completion hands over besides its HRESULT; the object
// made, or empty with the HRESULT of the call or of its completion. The state is shared with the
// handler, which WebView2 may still hold when the wait gives up.
template <typename Handler, typename Result, typename Start>
Created<Result> wait_for_creation(const IID& handler_iid, Start start) {
  struct Outcome {
    bool done = false;
    HRESULT result = E_PENDING;
    ComPtr<Result> object;
  };
  auto outcome = std::make_shared<Outcome>();
  auto handler = make_handler<Handler>(handler_iid, [outcome](HRESULT result, Result* object) -> HRESULT {
    outcome->result = result;
    outcome->object = ComPtr<Result>::retain(object);
    outcome->done = true;
    return S_OK;
  });
  // A call that fails at once (the real loader without a runtime) never completes.
  const HRESULT started = start(handler.get());
  if (FAILED(started)) return {{}, started};
  if (!pump_messages_until([&outcome] { return outcome->done; })) return {{}, E_ABORT};
  if (FAILED(outcome->result)) return {{}, outcome->result};
  if (!outcome->object) return {{}, E_POINTER};
  return {outcome->object, S_OK};
}

}  // namespace zelk::platform
