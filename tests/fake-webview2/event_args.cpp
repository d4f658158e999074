/*
 * Fills the tables of the event arguments the host's handlers read and answer. Getters return what
 * the event was built with, while setters record the handlers' decisions in atomics, since a
 * deferred answer may come from another thread. For events with a deferral, PendingOutcome delays
 * the outcome until both the handlers have returned and the count of open deferrals is zero.
 * Whichever of these happens last runs the log callback, so that callback has to be set before the
 * handlers are called.
 */
#include "event_args.h"

#include "json.h"

namespace fake_webview2 {

// Must happen before handlers_returned, or while another deferral is still open; after that the
// outcome may already be logged, and it is logged only once.
void PendingOutcome::deferral_taken() {
  const std::lock_guard<std::mutex> guard(lock_);
  ++open_deferrals_;
}

// With two deferrals taken and the handlers back, the first completion brings the count from 2 to
// 1 and logs nothing, and the second brings it to 0 and logs. A deferral completed inside its
// handler also reaches 0, but returned_ is still false, so handlers_returned does the logging. A
// deferral released without Complete keeps the count up and the outcome unlogged.
void PendingOutcome::deferral_completed() {
  std::unique_lock<std::mutex> guard(lock_);
  --open_deferrals_;
  log_when_settled(guard);
}

// When no deferral was taken the count is 0, so the outcome is logged right here, on the thread
// that called the handlers.
void PendingOutcome::handlers_returned() {
  std::unique_lock<std::mutex> guard(lock_);
  returned_ = true;
  log_when_settled(guard);
}

// The caller passes in the lock it holds, and may get it back released.
void PendingOutcome::log_when_settled(std::unique_lock<std::mutex>& guard) {
  if (!returned_ || open_deferrals_ > 0 || logged_) return;
  // Set while the lock is still held, so two threads that arrive together cannot both log.
  logged_ = true;
  // The callback runs without the mutex: it is not recursive, so a callback that came back to this
  // object would otherwise deadlock.
  guard.unlock();
  log_();
}

// --- deferral ---

HRESULT STDMETHODCALLTYPE Deferral::complete(ICoreWebView2Deferral* This) {
  log_call(Names::interface_name, "Complete");
  Deferral* deferral = self(This);
  // Only the first Complete gets past this, even with two threads racing. A second one must not
  // lower the count again, or the outcome could be logged while another deferral is open.
  if (deferral->done_.exchange(true)) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // The callback holds the reference that keeps the arguments, and the mutex inside them, alive
  // during this call, so it may be cleared only afterwards.
  deferral->completed_();
  deferral->completed_ = nullptr;  // lets the event arguments go
  return S_OK;
}

void Deferral::implement(ICoreWebView2DeferralVtbl& table) { table.Complete = &complete; }

// --- NavigationStarting ---

void NavigationStartingArgs::implement(ICoreWebView2NavigationStartingEventArgs3Vtbl& table) {
  table.get_Uri = [](ICoreWebView2NavigationStartingEventArgs3* This, LPWSTR* uri) -> HRESULT {
    log_call(Names::interface_name, "get_Uri");
    return set_out_string(uri, self(This)->uri);
  };
  table.get_IsUserInitiated = [](ICoreWebView2NavigationStartingEventArgs3* This, BOOL* value) -> HRESULT {
    log_call(Names::interface_name, "get_IsUserInitiated");
    return set_out(value, self(This)->user_initiated);
  };
  table.get_IsRedirected = [](ICoreWebView2NavigationStartingEventArgs3*, BOOL* value) -> HRESULT {
    log_call(Names::interface_name, "get_IsRedirected");
    // The value is fixed: the arguments carry no redirect state.
    return set_out(value, FALSE);
  };
  table.get_Cancel = [](ICoreWebView2NavigationStartingEventArgs3* This, BOOL* value) -> HRESULT {
    log_call(Names::interface_name, "get_Cancel");
    // load() gives set_out a plain BOOL, as an atomic cannot be copied.
    return set_out(value, self(This)->cancel.load());
  };
  table.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs3* This, BOOL value) -> HRESULT {
    log_call(Names::interface_name, "put_Cancel", {json_bool(value)});
    // The last write wins, so a later handler can take back an earlier one's cancel by putting
    // FALSE.
    self(This)->cancel = value ? TRUE : FALSE;
    return S_OK;
  };
  table.get_NavigationId = [](ICoreWebView2NavigationStartingEventArgs3* This, UINT64* value) -> HRESULT {
    log_call(Names::interface_name, "get_NavigationId");
    return set_out(value, self(This)->navigation_id);
  };
}

// --- WebMessageReceived ---

void WebMessageArgs::implement(ICoreWebView2WebMessageReceivedEventArgs2Vtbl& table) {
  table.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs2* This, LPWSTR* source) -> HRESULT {
    log_call(Names::interface_name, "get_Source");
    return set_out_string(source, self(This)->source);
  };
  table.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs2* This, LPWSTR* json) -> HRESULT {
    log_call(Names::interface_name, "get_WebMessageAsJson");
    return set_out_string(json, self(This)->json);
  };
  table.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs2* This, LPWSTR* text) -> HRESULT {
    log_call(Names::interface_name, "TryGetWebMessageAsString");
    // Needed before the next line, which clears the result through this pointer so that a failure
    // leaves null there.
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    // Held as an optional, so an empty string message still differs from a message that is no
    // string. For the text hi this method gives hi and get_WebMessageAsJson gives it in quotes;
    // for the JSON value {"a":1} this method fails and the other still answers.
    const auto& message = self(This)->text;
    // Like the engine: a message that is not a string fails and leaves nothing.
    return message ? set_out_string(text, *message) : E_INVALIDARG;
  };
}

// --- NewWindowRequested ---

void NewWindowArgs::implement(ICoreWebView2NewWindowRequestedEventArgs3Vtbl& table) {
  table.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs3* This, LPWSTR* uri) -> HRESULT {
    log_call(Names::interface_name, "get_Uri");
    return set_out_string(uri, self(This)->uri);
  };
  table.put_NewWindow = [](ICoreWebView2NewWindowRequestedEventArgs3* This, ICoreWebView2* window) -> HRESULT {
    // The log shows null whatever window is passed, so it does not depend on a pointer value that
    // changes from run to run.
    log_call(Names::interface_name, "put_NewWindow", {json_null});
    // Only the fact that a window was given is kept, not a reference to it; a later call with null
    // clears it again.
    self(This)->new_window = window != nullptr;
    return S_OK;
  };
  table.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs3* This, BOOL handled) -> HRESULT {
    log_call(Names::interface_name, "put_Handled", {json_bool(handled)});
    self(This)->handled = handled ? TRUE : FALSE;
    return S_OK;
  };
  table.get_Handled = [](ICoreWebView2NewWindowRequestedEventArgs3* This, BOOL* handled) -> HRESULT {
    log_call(Names::interface_name, "get_Handled");
    return set_out(handled, self(This)->handled.load());
  };
  table.get_IsUserInitiated = [](ICoreWebView2NewWindowRequestedEventArgs3* This, BOOL* value) -> HRESULT {
    log_call(Names::interface_name, "get_IsUserInitiated");
    return set_out(value, self(This)->user_initiated);
  };
  table.GetDeferral = [](ICoreWebView2NewWindowRequestedEventArgs3* This, ICoreWebView2Deferral** deferral) -> HRESULT {
    // take_deferral writes the log entry itself, so logging here as well would record the call
    // twice.
    return take_deferral<NewWindowArgs>(This, deferral);
  };
  table.get_Name = [](ICoreWebView2NewWindowRequestedEventArgs3*, LPWSTR* name) -> HRESULT {
    log_call(Names::interface_name, "get_Name");
    return set_out_string(name, L"");
  };
}

// --- PermissionRequested ---

void PermissionArgs::implement(ICoreWebView2PermissionRequestedEventArgs3Vtbl& table) {
  table.get_Uri = [](ICoreWebView2PermissionRequestedEventArgs3* This, LPWSTR* uri) -> HRESULT {
    log_call(Names::interface_name, "get_Uri");
    return set_out_string(uri, self(This)->uri);
  };
  table.get_PermissionKind = [](ICoreWebView2PermissionRequestedEventArgs3* This,
                                COREWEBVIEW2_PERMISSION_KIND* kind) -> HRESULT {
    log_call(Names::interface_name, "get_PermissionKind");
    return set_out(kind, self(This)->kind);
  };
  table.get_IsUserInitiated = [](ICoreWebView2PermissionRequestedEventArgs3*, BOOL* value) -> HRESULT {
    log_call(Names::interface_name, "get_IsUserInitiated");
    // Permission requests report a user gesture in every case, unlike new windows, which carry
    // their own flag.
    return set_out(value, TRUE);
  };
  table.get_State = [](ICoreWebView2PermissionRequestedEventArgs3* This, COREWEBVIEW2_PERMISSION_STATE* state) -> HRESULT {
    log_call(Names::interface_name, "get_State");
    return set_out(state, self(This)->state.load());
  };
  table.put_State = [](ICoreWebView2PermissionRequestedEventArgs3* This, COREWEBVIEW2_PERMISSION_STATE state) -> HRESULT {
    log_call(Names::interface_name, "put_State", {json_number(static_cast<long long>(state))});
    // Any other number is refused and leaves the earlier state in place, though the call has
    // already been logged. DEFAULT is accepted, so a handler can undo its own decision.
    if (state != COREWEBVIEW2_PERMISSION_STATE_DEFAULT && state != COREWEBVIEW2_PERMISSION_STATE_ALLOW &&
        state != COREWEBVIEW2_PERMISSION_STATE_DENY)
      return E_INVALIDARG;
    self(This)->state = state;
    return S_OK;
  };
  table.GetDeferral = [](ICoreWebView2PermissionRequestedEventArgs3* This, ICoreWebView2Deferral** deferral) -> HRESULT {
    return take_deferral<PermissionArgs>(This, deferral);
  };
  table.get_Handled = [](ICoreWebView2PermissionRequestedEventArgs3* This, BOOL* handled) -> HRESULT {
    log_call(Names::interface_name, "get_Handled");
    return set_out(handled, self(This)->handled.load());
  };
  table.put_Handled = [](ICoreWebView2PermissionRequestedEventArgs3* This, BOOL handled) -> HRESULT {
    log_call(Names::interface_name, "put_Handled", {json_bool(handled)});
    self(This)->handled = handled ? TRUE : FALSE;
    return S_OK;
  };
  table.get_SavesInProfile = [](ICoreWebView2PermissionRequestedEventArgs3* This, BOOL* saves) -> HRESULT {
    log_call(Names::interface_name, "get_SavesInProfile");
    return set_out(saves, self(This)->saves_in_profile.load());
  };
  table.put_SavesInProfile = [](ICoreWebView2PermissionRequestedEventArgs3* This, BOOL saves) -> HRESULT {
    log_call(Names::interface_name, "put_SavesInProfile", {json_bool(saves)});
    // Starts as TRUE, so a handler has to put FALSE to ask that the decision not be saved.
    self(This)->saves_in_profile = saves ? TRUE : FALSE;
    return S_OK;
  };
}

// --- NavigationCompleted ---

void NavigationCompletedArgs::implement(ICoreWebView2NavigationCompletedEventArgs2Vtbl& table) {
  table.get_IsSuccess = [](ICoreWebView2NavigationCompletedEventArgs2* This, BOOL* success) -> HRESULT {
    log_call(Names::interface_name, "get_IsSuccess");
    // Success and error status are independent values given at construction; neither is derived
    // from the other here.
    return set_out(success, self(This)->success);
  };
  table.get_WebErrorStatus = [](ICoreWebView2NavigationCompletedEventArgs2* This,
                                COREWEBVIEW2_WEB_ERROR_STATUS* status) -> HRESULT {
    log_call(Names::interface_name, "get_WebErrorStatus");
    return set_out(status, self(This)->status);
  };
  table.get_NavigationId = [](ICoreWebView2NavigationCompletedEventArgs2* This, UINT64* id) -> HRESULT {
    log_call(Names::interface_name, "get_NavigationId");
    return set_out(id, self(This)->navigation_id);
  };
  table.get_HttpStatusCode = [](ICoreWebView2NavigationCompletedEventArgs2* This, int* code) -> HRESULT {
    log_call(Names::interface_name, "get_HttpStatusCode");
    // Derived from success alone: 200 when it is set, otherwise 0, whatever the error status says.
    return set_out(code, self(This)->success ? 200 : 0);
  };
}

}  // namespace fake_webview2
