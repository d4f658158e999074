/*
 * Implements the fake environment, from which the host gets its controllers. It owns one
 * BrowserProcess and shares it with each controller it makes, so the end of that process reaches
 * the environment, the controllers and their web views alike. Creating a controller checks the
 * arguments at once, then posts the result to the UI thread, where the host's handler receives a
 * controller or a failure.
 */
#include "environment.h"

#include "controller.h"
#include "json.h"
#include "ui_thread.h"

namespace fake_webview2 {

bool creation_fails(const wchar_t* which) { return environment_value(L"ZELK_FAKE_WEBVIEW2_FAIL") == which; }

Environment::Environment(std::wstring user_data_folder) : user_data_folder(std::move(user_data_folder)) {
  process->add(this, [this] { close(); });
}

// Controllers share the process and can keep it alive longer than the environment, so the entry
// with its raw this must be removed here.
Environment::~Environment() { process->remove(this); }

#define FAKE_WEBVIEW2_EVENT(Name)                              \
  table.add_##Name = &add_handler<Environment, #Name>; \
  table.remove_##Name = &remove_handler<Environment, #Name>

void Environment::implement(ICoreWebView2Environment14Vtbl& table) {
  FAKE_WEBVIEW2_EVENT(NewBrowserVersionAvailable);
  FAKE_WEBVIEW2_EVENT(BrowserProcessExited);
  FAKE_WEBVIEW2_EVENT(ProcessInfosChanged);

  table.CreateCoreWebView2Controller = [](ICoreWebView2Environment14* This, HWND parent,
                                          ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
    log_call(Names::interface_name, "CreateCoreWebView2Controller",
             {json_number(static_cast<long long>(reinterpret_cast<INT_PTR>(parent))), json_null});
    // Bad arguments are reported by the return value alone; the handler is not called for them.
    if (handler == nullptr) return E_POINTER;
    if (!IsWindow(parent)) return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
    const bool fails = creation_fails(L"controller");
    // The posted work holds its own references to the handler and the process, so the host may
    // release the environment before it runs. fails was settled at the time of the call.
    post_to_ui_thread([held = Ref(handler), parent, fails, process = self(This)->process] {
      if (fails) {
        held->lpVtbl->Invoke(held.get(), E_FAIL, nullptr);
        return;
      }
      const auto controller = Ref<ICoreWebView2Controller4>::adopt((new Controller(parent, process))->com());
      // The local reference ends with this lambda, so a handler that wants to keep the controller
      // must add its own.
      held->lpVtbl->Invoke(held.get(), S_OK, reinterpret_cast<ICoreWebView2Controller*>(controller.get()));
    });
    return S_OK;
  };
  table.get_BrowserVersionString = [](ICoreWebView2Environment14*, LPWSTR* version) -> HRESULT {
    log_call(Names::interface_name, "get_BrowserVersionString");
    // Tested before task_string runs, so no string is made that nobody could receive.
    if (version == nullptr) return E_POINTER;
    *version = task_string(browser_version);
    return S_OK;
  };
  table.get_UserDataFolder = [](ICoreWebView2Environment14* This, LPWSTR* folder) -> HRESULT {
    log_call(Names::interface_name, "get_UserDataFolder");
    if (folder == nullptr) return E_POINTER;
    *folder = task_string(self(This)->user_data_folder);
    return S_OK;
  };
}

#undef FAKE_WEBVIEW2_EVENT

}  // namespace fake_webview2
