/*
 * Plays browser events to the handlers a host registered and implements the web view's methods
 * without loading any page. The play methods build an event's arguments, call the handlers in turn
 * on the current thread and log the outcome. implement fills the C vtable: its functions log the
 * call before anything else and post later work to the UI thread, so handlers run after the call
 * has returned. Both sides share source, which decides fragment navigation and which messages are
 * accepted, and last_navigation_id, which ties a completion to its start.
 */
#include "web_view.h"

#include <cwchar>

#include "event_args.h"
#include "guard_event_args.h"
#include "json.h"
#include "ui_thread.h"

namespace fake_webview2 {

// True when the target has a fragment and both URLs are equal up to their first #. With current
// "page#one", target "page#two" compares "page" with "page" and is a fragment navigation, while
// plain "page" is a new load. A current URL without # is compared whole, because substr with npos
// takes the rest.
bool is_fragment_navigation(const std::wstring& current, const std::wstring& target) {
  const size_t hash = target.find(L'#');
  if (hash == std::wstring::npos) return false;  // no fragment: a new load, even of the same URL
  return current.substr(0, current.find(L'#')) == target.substr(0, hash);
}

namespace {

ICoreWebView2* as_sender(WebView* view) { return reinterpret_cast<ICoreWebView2*>(view->com()); }

// The handlers of `event`, each called with the web view and `args` on this (the UI) thread.
template <typename Handler, typename Args>
void call_handlers(WebView* view, const char* event, Args* args) {
  // The list is a copy holding its own references, so a handler removed by an earlier one in this
  // loop is still called this time. The caller keeps args alive and releases it afterwards.
  for (const Ref<Handler>& handler : view->handlers.of<Handler>(event)) {
    handler->lpVtbl->Invoke(handler.get(), as_sender(view), args);
  }
}

void post_completion(ICoreWebView2ExecuteScriptCompletedHandler* handler, std::wstring result) {
  if (handler == nullptr) return;
  post_to_ui_thread([held = Ref(handler), result] { held->lpVtbl->Invoke(held.get(), S_OK, result.c_str()); });
}

}  // namespace

WebView::~WebView() {
  if (process) process->remove(this);
}

// Asks the handlers whether the navigation may go on and returns true if they did not cancel. Only
// then does source change, so during the handlers it still names the old page. A cancelled
// navigation is completed here with OPERATION_CANCELED; after a true result the completion is left
// to the caller.
bool WebView::play_navigation_starting(const std::wstring& uri, BOOL user_initiated) {
  // A handler may drop the host's last reference; this one keeps the members usable until the
  // method ends.
  const Ref<ICoreWebView2_27> keep_alive(com());
  const UINT64 id = ++last_navigation_id;
  auto* args = new NavigationStartingArgs(uri, id, user_initiated);
  call_handlers<ICoreWebView2NavigationStartingEventHandler>(
      this, "NavigationStarting", reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(args->com()));
  const BOOL cancelled = args->cancel;
  args->release();
  log_line("{\"event\":\"NavigationStarting\",\"uri\":" + json_string(uri.c_str()) +
           ",\"cancel\":" + json_bool(cancelled) + "}");
  if (!cancelled) {
    source = uri;
    return true;
  }
  // Uses the local id: a handler that pumps messages could have started another navigation and
  // raised last_navigation_id.
  play_navigation_completed(FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, id);
  return false;
}

// Delivers a message only if sender equals source exactly, fragment included: with source
// "page#two", a message from "page" is logged as refused and reaches no handler.
void WebView::play_web_message(const std::wstring& sender, const std::optional<std::wstring>& text,
                               const std::wstring& json) {
  const Ref<ICoreWebView2_27> keep_alive(com());
  // A frame's postMessage goes to its ICoreWebView2Frame, never to the web view's handlers.
  if (sender != source) {
    log_line("{\"event\":\"WebMessageReceived\",\"refused\":true}");
    return;
  }
  auto* args = new WebMessageArgs(sender, text, json);
  call_handlers<ICoreWebView2WebMessageReceivedEventHandler>(
      this, "WebMessageReceived", reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args->com()));
  args->release();
  log_line("{\"event\":\"WebMessageReceived\",\"done\":true}");
}

// True for the interface ids from index 4 on while the variable is exactly "1"; false for any
// other value and for ids not in the table.
bool WebView::refuses(REFIID iid) {
  if (environment_value(L"ZELK_FAKE_WEBVIEW2_OLD") != L"1") return false;
  for (size_t i = 4; i < std::size(interface_ids); ++i) {  // ICoreWebView2_4 and on
    if (IsEqualIID(iid, *interface_ids[i])) return true;
  }
  return false;
}

// The log is set before the handlers run and written through outcome, not directly here, because a
// handler may take a deferral and decide after it has returned. handlers_returned marks the end of
// the direct calls.
void WebView::play_new_window(const std::wstring& uri, BOOL user_initiated) {
  const Ref<ICoreWebView2_27> keep_alive(com());
  auto* args = new NewWindowArgs(uri, user_initiated);
  args->outcome.set_log([args] {
    log_line("{\"event\":\"NewWindowRequested\",\"uri\":" + json_string(args->uri.c_str()) +
             ",\"handled\":" + json_bool(args->handled) + ",\"new_window\":" + json_bool(args->new_window) + "}");
  });
  call_handlers<ICoreWebView2NewWindowRequestedEventHandler>(
      this, "NewWindowRequested", reinterpret_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args->com()));
  args->outcome.handlers_returned();
  args->release();
}

void WebView::play_permission(const std::wstring& uri, COREWEBVIEW2_PERMISSION_KIND kind) {
  const Ref<ICoreWebView2_27> keep_alive(com());
  auto* args = new PermissionArgs(uri, kind);
  args->outcome.set_log([args] {
    const COREWEBVIEW2_PERMISSION_STATE state = args->state;
    // Any state other than allow or deny is logged as "default".
    const char* name = state == COREWEBVIEW2_PERMISSION_STATE_ALLOW  ? "allow"
                       : state == COREWEBVIEW2_PERMISSION_STATE_DENY ? "deny"
                                                                     : "default";
    log_line(std::string("{\"event\":\"PermissionRequested\",\"state\":\"") + name +
             "\",\"saves_in_profile\":" + json_bool(args->saves_in_profile) + "}");
  });
  call_handlers<ICoreWebView2PermissionRequestedEventHandler>(
      this, "PermissionRequested", reinterpret_cast<ICoreWebView2PermissionRequestedEventArgs*>(args->com()));
  args->outcome.handlers_returned();
  args->release();
}

// Leaves source alone, as it was set when the navigation started. navigation_id should be the one
// given to the matching NavigationStarting, so that a host can pair the two.
void WebView::play_navigation_completed(BOOL success, COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 navigation_id) {
  const Ref<ICoreWebView2_27> keep_alive(com());
  auto* args = new NavigationCompletedArgs(success, status, navigation_id);
  call_handlers<ICoreWebView2NavigationCompletedEventHandler>(
      this, "NavigationCompleted", reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(args->com()));
  args->release();
  log_line("{\"event\":\"NavigationCompleted\",\"done\":true}");
}

// Plays one of the guarding events: its handlers, then `log` once they returned and any deferral
// they took is complete.
template <typename Handler, typename Args, typename Log>
void play_guarded(WebView* view, const char* event, Args* args, Log log) {
  const Ref<ICoreWebView2_27> keep_alive(view->com());
  args->outcome.set_log([args, log] { log(*args); });
  for (const Ref<Handler>& handler : view->handlers.of<Handler>(event)) {
    using ArgsInterface = std::remove_pointer_t<decltype(args->com())>;
    handler->lpVtbl->Invoke(handler.get(), as_sender(view), static_cast<ArgsInterface*>(args->com()));
  }
  args->outcome.handlers_returned();
  // Drops the reference that came with the caller's new; callers pass a fresh object and do not
  // use it afterwards.
  args->release();
}

// Plays the download event first and then, if a navigation led to it, completes that navigation as
// CONNECTION_ABORTED under last_navigation_id. It holds its own reference because the one in
// play_guarded ends before that member is read.
void WebView::play_download_starting(const std::wstring& uri, bool navigation) {
  const Ref<ICoreWebView2_27> keep_alive(com());
  play_guarded<ICoreWebView2DownloadStartingEventHandler>(
      this, "DownloadStarting", new DownloadStartingArgs(uri), [](DownloadStartingArgs& args) {
        log_line("{\"event\":\"DownloadStarting\",\"uri\":" + json_string(args.uri.c_str()) +
                 ",\"cancel\":" + json_bool(args.cancel) + ",\"handled\":" + json_bool(args.handled) + "}");
      });
  // Whatever the handlers decided, the navigation is over: it became a download.
  if (navigation) {
    play_navigation_completed(FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, last_navigation_id);
  }
}

void WebView::play_basic_authentication(const std::wstring& uri) {
  play_guarded<ICoreWebView2BasicAuthenticationRequestedEventHandler>(
      this, "BasicAuthenticationRequested", new BasicAuthenticationArgs(uri), [](BasicAuthenticationArgs& args) {
        log_line("{\"event\":\"BasicAuthenticationRequested\",\"uri\":" + json_string(args.uri.c_str()) +
                 ",\"cancel\":" + json_bool(args.cancel) + "}");
      });
}

void WebView::play_certificate_error(const std::wstring& uri, bool navigation) {
  // Spans both events, since a NavigationCompleted handler could release the view before
  // play_guarded takes its own reference.
  const Ref<ICoreWebView2_27> keep_alive(com());
  // The engine completes the navigation before it asks about the certificate.
  if (navigation) {
    play_navigation_completed(FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, last_navigation_id);
  }
  play_guarded<ICoreWebView2ServerCertificateErrorDetectedEventHandler>(
      this, "ServerCertificateErrorDetected", new CertificateErrorArgs(uri), [](CertificateErrorArgs& args) {
        const COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action = args.action;
        const char* name = action == COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW ? "always_allow"
                           : action == COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL     ? "cancel"
                                                                                               : "default";
        log_line("{\"event\":\"ServerCertificateErrorDetected\",\"uri\":" + json_string(args.uri.c_str()) +
                 ",\"action\":\"" + name + "\"}");
      });
}

void WebView::play_script_dialog(const std::wstring& uri, COREWEBVIEW2_SCRIPT_DIALOG_KIND kind) {
  // With the default dialogs on, the engine shows its own and raises nothing.
  if (Settings::self(settings.get())->flag("AreDefaultScriptDialogsEnabled")) {
    log_line("{\"event\":\"ScriptDialogOpening\",\"uri\":" + json_string(uri.c_str()) + ",\"default_dialog\":true}");
    return;
  }
  play_guarded<ICoreWebView2ScriptDialogOpeningEventHandler>(
      this, "ScriptDialogOpening", new ScriptDialogArgs(uri, kind), [](ScriptDialogArgs& args) {
        log_line("{\"event\":\"ScriptDialogOpening\",\"uri\":" + json_string(args.uri.c_str()) +
                 ",\"accepted\":" + json_bool(args.accepted ? TRUE : FALSE) + "}");
      });
}

void WebView::play_external_scheme(const std::wstring& uri) {
  play_guarded<ICoreWebView2LaunchingExternalUriSchemeEventHandler>(
      this, "LaunchingExternalUriScheme", new ExternalSchemeArgs(uri), [](ExternalSchemeArgs& args) {
        log_line("{\"event\":\"LaunchingExternalUriScheme\",\"uri\":" + json_string(args.uri.c_str()) +
                 ",\"cancel\":" + json_bool(args.cancel) + "}");
      });
}

// Only the BROWSER_PROCESS_EXITED kind ends the process, and it does so before the handlers run;
// other kinds are just reported. A view without a process skips that step.
void WebView::play_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  const Ref<ICoreWebView2_27> keep_alive(com());
  // The web view is closed when its handlers hear of it: only a new environment brings it back.
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED && process) process->exit();
  auto* args = new ProcessFailedArgs(kind);
  call_handlers<ICoreWebView2ProcessFailedEventHandler>(this, "ProcessFailed", args->com());
  args->release();
  log_line("{\"event\":\"ProcessFailed\",\"done\":true}");
}

// #Name gives the string under which handlers are stored. The play methods look them up by the
// same text, so "NavigationStarting" there must match the name listed in implement; a mismatch
// would compile and call no handler.
#define FAKE_WEBVIEW2_EVENT(Name)                          \
  table.add_##Name = &add_handler<WebView, #Name>; \
  table.remove_##Name = &remove_handler<WebView, #Name>

void WebView::implement(ICoreWebView2_27Vtbl& table) {
  FAKE_WEBVIEW2_EVENT(NavigationStarting);
  FAKE_WEBVIEW2_EVENT(ContentLoading);
  FAKE_WEBVIEW2_EVENT(SourceChanged);
  FAKE_WEBVIEW2_EVENT(HistoryChanged);
  FAKE_WEBVIEW2_EVENT(NavigationCompleted);
  FAKE_WEBVIEW2_EVENT(FrameNavigationStarting);
  FAKE_WEBVIEW2_EVENT(FrameNavigationCompleted);
  FAKE_WEBVIEW2_EVENT(ScriptDialogOpening);
  FAKE_WEBVIEW2_EVENT(PermissionRequested);
  FAKE_WEBVIEW2_EVENT(ProcessFailed);
  FAKE_WEBVIEW2_EVENT(WebMessageReceived);
  FAKE_WEBVIEW2_EVENT(NewWindowRequested);
  FAKE_WEBVIEW2_EVENT(DocumentTitleChanged);
  FAKE_WEBVIEW2_EVENT(ContainsFullScreenElementChanged);
  FAKE_WEBVIEW2_EVENT(WebResourceRequested);
  FAKE_WEBVIEW2_EVENT(WindowCloseRequested);
  FAKE_WEBVIEW2_EVENT(DOMContentLoaded);
  FAKE_WEBVIEW2_EVENT(DownloadStarting);
  FAKE_WEBVIEW2_EVENT(BasicAuthenticationRequested);
  FAKE_WEBVIEW2_EVENT(ServerCertificateErrorDetected);
  FAKE_WEBVIEW2_EVENT(LaunchingExternalUriScheme);

  table.get_Settings = [](ICoreWebView2_27* This, ICoreWebView2Settings** settings) -> HRESULT {
    log_call(Names::interface_name, "get_Settings");
    if (settings == nullptr) return E_POINTER;
    ICoreWebView2Settings9* held = self(This)->settings.get();
    // COM getters hand out a reference that the caller releases; without this AddRef the host's
    // Release would take the view's own.
    held->lpVtbl->AddRef(held);
    *settings = reinterpret_cast<ICoreWebView2Settings*>(held);
    return S_OK;
  };
  table.get_Source = [](ICoreWebView2_27* This, LPWSTR* uri) -> HRESULT {
    log_call(Names::interface_name, "get_Source");
    return set_out_string(uri, self(This)->source);
  };
  // Checks and schedules. A fragment navigation changes source at once and raises no event; any
  // other is posted, and source keeps its old value until the start was played and not cancelled.
  // The navigation is not completed here: the task ignores the result of play_navigation_starting.
  table.Navigate = [](ICoreWebView2_27* This, LPCWSTR uri) -> HRESULT {
    log_call(Names::interface_name, "Navigate", {json_string(uri)});
    if (uri == nullptr || *uri == L'\0') return E_INVALIDARG;
    WebView* view = self(This);
    if (is_fragment_navigation(view->source, uri)) {
      view->source = uri;
      return S_OK;
    }
    // The engine starts the navigation after the call has returned.
    // The engine starts the navigation after the call has returned; the host's own counts as the user's.
    post_to_ui_thread([keep_alive = Ref(This), target = std::wstring(uri)] {
      WebView* later = self(keep_alive.get());
      // The view can be closed between the call and this task; the captured reference keeps the
      // object alive, not open.
      if (!later->closed) later->play_navigation_starting(target, TRUE);
    });
    return S_OK;
  };
  // Unlike Navigate, this plays both start and completion in one task. The HTML is only logged and
  // measured; the task does not carry it.
  table.NavigateToString = [](ICoreWebView2_27* This, LPCWSTR html) -> HRESULT {
    log_call(Names::interface_name, "NavigateToString", {json_string(html)});
    // Counts bytes without the terminator: 1,000 characters at 2 bytes each make 2,000, and a text
    // exactly at max_html_bytes passes.
    if (html == nullptr || std::wcslen(html) * sizeof(wchar_t) > max_html_bytes) return E_INVALIDARG;
    // A navigation like any other, to about:blank, which succeeds unless it is cancelled.
    post_to_ui_thread([keep_alive = Ref(This)] {
      WebView* later = self(keep_alive.get());
      if (later->closed || !later->play_navigation_starting(L"about:blank", TRUE)) return;
      later->play_navigation_completed(TRUE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, later->last_navigation_id);
    });
    return S_OK;
  };
  table.AddScriptToExecuteOnDocumentCreated = [](ICoreWebView2_27* This, LPCWSTR script,
                                                 ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) -> HRESULT {
    log_call(Names::interface_name, "AddScriptToExecuteOnDocumentCreated", {json_string(script), json_null});
    if (script == nullptr) return E_INVALIDARG;
    // The counter rises even when no handler asks for the id. If it stands at 4, this script gets
    // "5".
    const std::wstring id = std::to_wstring(++self(This)->last_script_id);
    if (handler != nullptr) {
      post_to_ui_thread([held = Ref(handler), id] { held->lpVtbl->Invoke(held.get(), S_OK, id.c_str()); });
    }
    return S_OK;
  };
  // Accepts any id, null included, since AddScriptToExecuteOnDocumentCreated keeps no list of
  // scripts to remove from.
  table.RemoveScriptToExecuteOnDocumentCreated = [](ICoreWebView2_27*, LPCWSTR id) -> HRESULT {
    log_call(Names::interface_name, "RemoveScriptToExecuteOnDocumentCreated", {json_string(id)});
    return S_OK;
  };
  table.ExecuteScript = [](ICoreWebView2_27*, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) -> HRESULT {
    log_call(Names::interface_name, "ExecuteScript", {json_string(script), json_null});
    if (script == nullptr) return E_INVALIDARG;
    post_completion(handler, L"null");  // no page runs it; every script yields undefined
    return S_OK;
  };
  // Reload, Stop, GoBack and GoForward log the call and leave source as it is; they play no
  // events.
  table.Reload = [](ICoreWebView2_27*) -> HRESULT {
    log_call(Names::interface_name, "Reload");
    return S_OK;
  };
  table.Stop = [](ICoreWebView2_27*) -> HRESULT {
    log_call(Names::interface_name, "Stop");
    return S_OK;
  };
  table.GoBack = [](ICoreWebView2_27*) -> HRESULT {
    log_call(Names::interface_name, "GoBack");
    return S_OK;
  };
  table.GoForward = [](ICoreWebView2_27*) -> HRESULT {
    log_call(Names::interface_name, "GoForward");
    return S_OK;
  };
  table.get_CanGoBack = [](ICoreWebView2_27*, BOOL* value) -> HRESULT {
    log_call(Names::interface_name, "get_CanGoBack");
    return set_out(value, FALSE);
  };
  table.get_CanGoForward = [](ICoreWebView2_27*, BOOL* value) -> HRESULT {
    log_call(Names::interface_name, "get_CanGoForward");
    return set_out(value, FALSE);
  };
  // Checks only for null: the text is not parsed, so malformed JSON also gives S_OK.
  table.PostWebMessageAsJson = [](ICoreWebView2_27*, LPCWSTR json) -> HRESULT {
    log_call(Names::interface_name, "PostWebMessageAsJson", {json_string(json)});
    return json == nullptr ? E_INVALIDARG : S_OK;
  };
  table.PostWebMessageAsString = [](ICoreWebView2_27*, LPCWSTR text) -> HRESULT {
    log_call(Names::interface_name, "PostWebMessageAsString", {json_string(text)});
    return text == nullptr ? E_INVALIDARG : S_OK;
  };
  table.get_BrowserProcessId = [](ICoreWebView2_27*, UINT32* id) -> HRESULT {
    log_call(Names::interface_name, "get_BrowserProcessId");
    // This code runs inside the host, so the host gets its own process id and must not kill that
    // process or wait for it to end.
    return set_out(id, static_cast<UINT32>(GetCurrentProcessId()));
  };
  table.get_DocumentTitle = [](ICoreWebView2_27*, LPWSTR* title) -> HRESULT {
    log_call(Names::interface_name, "get_DocumentTitle");
    return set_out_string(title, L"");
  };
  table.OpenDevToolsWindow = [](ICoreWebView2_27*) -> HRESULT {
    log_call(Names::interface_name, "OpenDevToolsWindow");
    return S_OK;
  };
  table.get_ContainsFullScreenElement = [](ICoreWebView2_27*, BOOL* value) -> HRESULT {
    log_call(Names::interface_name, "get_ContainsFullScreenElement");
    return set_out(value, FALSE);
  };
  table.AddWebResourceRequestedFilter = [](ICoreWebView2_27*, LPCWSTR uri,
                                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
    // The cast picks an overload: json_number takes long long or double, and an enum converts to
    // both equally well. The filter itself is not stored.
    log_call(Names::interface_name, "AddWebResourceRequestedFilter",
             {json_string(uri), json_number(static_cast<long long>(context))});
    return S_OK;
  };
  table.RemoveWebResourceRequestedFilter = [](ICoreWebView2_27*, LPCWSTR uri,
                                              COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
    log_call(Names::interface_name, "RemoveWebResourceRequestedFilter",
             {json_string(uri), json_number(static_cast<long long>(context))});
    return S_OK;
  };
}

#undef FAKE_WEBVIEW2_EVENT

}  // namespace fake_webview2
