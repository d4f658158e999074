/*
 * Fills the vtables of the argument objects that a host's handlers receive for downloads, logins,
 * certificate errors, script dialogs, external schemes and failed processes. Each slot is a lambda
 * without captures, so it converts to a plain function pointer and finds its object again through
 * self(This). Except for GetDeferral, which hands over to take_deferral, a slot logs its call
 * before it checks or changes anything, so refused calls show in the log too. Setters leave the
 * handler's decision in the object's fields, where getters and whoever holds the object read it
 * later.
 */
#include "guard_event_args.h"

#include "json.h"

namespace fake_webview2 {

// Sets the get_Uri slot alone; the other entries of the table stay as the caller passed them.
void DownloadOperation::implement(ICoreWebView2DownloadOperationVtbl& table) {
  table.get_Uri = [](ICoreWebView2DownloadOperation* This, LPWSTR* uri) -> HRESULT {
    log_call(Names::interface_name, "get_Uri");
    return set_out_string(uri, self(This)->uri);
  };
}

// The two decisions, cancel and handled, are kept apart: putting one leaves the other as it was.
void DownloadStartingArgs::implement(ICoreWebView2DownloadStartingEventArgsVtbl& table) {
  table.get_DownloadOperation = [](ICoreWebView2DownloadStartingEventArgs* This,
                                   ICoreWebView2DownloadOperation** operation) -> HRESULT {
    log_call(Names::interface_name, "get_DownloadOperation");
    // Must come before the write through operation below; a null out pointer gets E_POINTER and no
    // reference is taken.
    if (operation == nullptr) return E_POINTER;
    // A borrowed pointer: the operation member keeps the object alive for as long as these
    // arguments live, and each call hands out this same object.
    ICoreWebView2DownloadOperation* held = self(This)->operation.get();
    // By COM rules the caller owns the pointer it gets and will Release it. Without this AddRef
    // that Release would use up the reference the operation member holds, and the member would be
    // left pointing at a deleted object.
    held->lpVtbl->AddRef(held);
    *operation = held;
    return S_OK;
  };
  table.get_Cancel = [](ICoreWebView2DownloadStartingEventArgs* This, BOOL* value) -> HRESULT {
    log_call(Names::interface_name, "get_Cancel");
    // load() takes a plain BOOL out of the atomic, which cannot itself be copied.
    return set_out(value, self(This)->cancel.load());
  };
  table.put_Cancel = [](ICoreWebView2DownloadStartingEventArgs* This, BOOL value) -> HRESULT {
    log_call(Names::interface_name, "put_Cancel", {json_bool(value)});
    // BOOL is an int, so a host may pass any nonzero value for true. Passing 5 stores TRUE, and
    // get_Cancel then reports 1, not 5.
    self(This)->cancel = value ? TRUE : FALSE;
    return S_OK;
  };
  table.get_Handled = [](ICoreWebView2DownloadStartingEventArgs* This, BOOL* value) -> HRESULT {
    log_call(Names::interface_name, "get_Handled");
    return set_out(value, self(This)->handled.load());
  };
  table.put_Handled = [](ICoreWebView2DownloadStartingEventArgs* This, BOOL value) -> HRESULT {
    log_call(Names::interface_name, "put_Handled", {json_bool(value)});
    self(This)->handled = value ? TRUE : FALSE;
    return S_OK;
  };
  table.GetDeferral = [](ICoreWebView2DownloadStartingEventArgs* This, ICoreWebView2Deferral** deferral) -> HRESULT {
    // The class has to be named here, since This has only the interface type and does not tell the
    // template which object class lies behind it.
    return take_deferral<DownloadStartingArgs>(This, deferral);
  };
}

// The handler's answer is recorded as cancel alone; the address and the challenge are read-only
// here.
void BasicAuthenticationArgs::implement(ICoreWebView2BasicAuthenticationRequestedEventArgsVtbl& table) {
  table.get_Uri = [](ICoreWebView2BasicAuthenticationRequestedEventArgs* This, LPWSTR* uri) -> HRESULT {
    log_call(Names::interface_name, "get_Uri");
    return set_out_string(uri, self(This)->uri);
  };
  table.get_Challenge = [](ICoreWebView2BasicAuthenticationRequestedEventArgs*, LPWSTR* challenge) -> HRESULT {
    log_call(Names::interface_name, "get_Challenge");
    // Once unescaped the host reads Basic realm="ZelkFakeWebView2". The text is the same for each
    // login, whatever its address, which is why This goes unnamed.
    return set_out_string(challenge, L"Basic realm=\"ZelkFakeWebView2\"");
  };
  table.get_Cancel = [](ICoreWebView2BasicAuthenticationRequestedEventArgs* This, BOOL* value) -> HRESULT {
    log_call(Names::interface_name, "get_Cancel");
    return set_out(value, self(This)->cancel.load());
  };
  table.put_Cancel = [](ICoreWebView2BasicAuthenticationRequestedEventArgs* This, BOOL value) -> HRESULT {
    log_call(Names::interface_name, "put_Cancel", {json_bool(value)});
    self(This)->cancel = value ? TRUE : FALSE;
    return S_OK;
  };
  table.GetDeferral = [](ICoreWebView2BasicAuthenticationRequestedEventArgs* This,
                         ICoreWebView2Deferral** deferral) -> HRESULT {
    return take_deferral<BasicAuthenticationArgs>(This, deferral);
  };
}

// Reports one fixed error for a given address and records which action the handler picked.
void CertificateErrorArgs::implement(ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl& table) {
  table.get_ErrorStatus = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs*,
                             COREWEBVIEW2_WEB_ERROR_STATUS* status) -> HRESULT {
    log_call(Names::interface_name, "get_ErrorStatus");
    // The status does not depend on the address or on the action put so far.
    return set_out(status, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID);
  };
  table.get_RequestUri = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* This, LPWSTR* uri) -> HRESULT {
    log_call(Names::interface_name, "get_RequestUri");
    return set_out_string(uri, self(This)->uri);
  };
  table.get_Action = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* This,
                        COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* action) -> HRESULT {
    log_call(Names::interface_name, "get_Action");
    return set_out(action, self(This)->action.load());
  };
  table.put_Action = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* This,
                        COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action) -> HRESULT {
    // The cast picks the overload: json_number takes long long or double, and an enum converts
    // equally well to both, so the call would be ambiguous without it.
    log_call(Names::interface_name, "put_Action", {json_number(static_cast<long long>(action))});
    // A C enum can carry any integer, so the value is checked against the three known actions. A
    // refused value leaves the stored one alone: after ALWAYS_ALLOW, putting an unknown number
    // returns E_INVALIDARG and get_Action still gives ALWAYS_ALLOW.
    if (action != COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW &&
        action != COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL &&
        action != COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT)
      return E_INVALIDARG;
    self(This)->action = action;
    return S_OK;
  };
  table.GetDeferral = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* This,
                         ICoreWebView2Deferral** deferral) -> HRESULT {
    return take_deferral<CertificateErrorArgs>(This, deferral);
  };
}

// A dialog's outcome is made of two parts, the accepted flag and the result text. They are set by
// separate calls, so put_ResultText by itself does not accept the dialog.
void ScriptDialogArgs::implement(ICoreWebView2ScriptDialogOpeningEventArgsVtbl& table) {
  table.get_Uri = [](ICoreWebView2ScriptDialogOpeningEventArgs* This, LPWSTR* uri) -> HRESULT {
    log_call(Names::interface_name, "get_Uri");
    return set_out_string(uri, self(This)->uri);
  };
  table.get_Kind = [](ICoreWebView2ScriptDialogOpeningEventArgs* This, COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) -> HRESULT {
    log_call(Names::interface_name, "get_Kind");
    return set_out(kind, self(This)->kind);
  };
  table.get_Message = [](ICoreWebView2ScriptDialogOpeningEventArgs*, LPWSTR* message) -> HRESULT {
    log_call(Names::interface_name, "get_Message");
    return set_out_string(message, L"");
  };
  table.Accept = [](ICoreWebView2ScriptDialogOpeningEventArgs* This) -> HRESULT {
    log_call(Names::interface_name, "Accept");
    // No slot sets this back to false, so a second Accept changes nothing and a dialog once
    // accepted stays accepted.
    self(This)->accepted = true;
    return S_OK;
  };
  table.get_DefaultText = [](ICoreWebView2ScriptDialogOpeningEventArgs*, LPWSTR* text) -> HRESULT {
    log_call(Names::interface_name, "get_DefaultText");
    return set_out_string(text, L"");
  };
  table.get_ResultText = [](ICoreWebView2ScriptDialogOpeningEventArgs* This, LPWSTR* text) -> HRESULT {
    log_call(Names::interface_name, "get_ResultText");
    return set_out_string(text, self(This)->result_text);
  };
  table.put_ResultText = [](ICoreWebView2ScriptDialogOpeningEventArgs* This, LPCWSTR text) -> HRESULT {
    // A null text can be logged before the check below because this json_string overload writes it
    // as null.
    log_call(Names::interface_name, "put_ResultText", {json_string(text)});
    // Assigning a null pointer to a std::wstring is undefined behaviour, so null is refused first
    // and the earlier result text stays.
    if (text == nullptr) return E_INVALIDARG;
    // The assignment copies the characters, so the host may free its buffer once the call returns.
    self(This)->result_text = text;
    return S_OK;
  };
  table.GetDeferral = [](ICoreWebView2ScriptDialogOpeningEventArgs* This, ICoreWebView2Deferral** deferral) -> HRESULT {
    return take_deferral<ScriptDialogArgs>(This, deferral);
  };
}

// The handler can only let the launch stand or cancel it; the address, origin and user flag are
// for reading.
void ExternalSchemeArgs::implement(ICoreWebView2LaunchingExternalUriSchemeEventArgsVtbl& table) {
  table.get_Uri = [](ICoreWebView2LaunchingExternalUriSchemeEventArgs* This, LPWSTR* uri) -> HRESULT {
    log_call(Names::interface_name, "get_Uri");
    return set_out_string(uri, self(This)->uri);
  };
  table.get_InitiatingOrigin = [](ICoreWebView2LaunchingExternalUriSchemeEventArgs*, LPWSTR* origin) -> HRESULT {
    log_call(Names::interface_name, "get_InitiatingOrigin");
    return set_out_string(origin, L"");
  };
  table.get_IsUserInitiated = [](ICoreWebView2LaunchingExternalUriSchemeEventArgs*, BOOL* value) -> HRESULT {
    log_call(Names::interface_name, "get_IsUserInitiated");
    // Each launch is reported as started by the user, so a host that treats launches without a
    // user action differently does not take that path here.
    return set_out(value, TRUE);
  };
  table.get_Cancel = [](ICoreWebView2LaunchingExternalUriSchemeEventArgs* This, BOOL* value) -> HRESULT {
    log_call(Names::interface_name, "get_Cancel");
    return set_out(value, self(This)->cancel.load());
  };
  table.put_Cancel = [](ICoreWebView2LaunchingExternalUriSchemeEventArgs* This, BOOL value) -> HRESULT {
    log_call(Names::interface_name, "put_Cancel", {json_bool(value)});
    self(This)->cancel = value ? TRUE : FALSE;
    return S_OK;
  };
  table.GetDeferral = [](ICoreWebView2LaunchingExternalUriSchemeEventArgs* This,
                         ICoreWebView2Deferral** deferral) -> HRESULT {
    return take_deferral<ExternalSchemeArgs>(This, deferral);
  };
}

// A failed process is only reported: there is nothing to put and no deferral to take, so the slot
// just reads the kind fixed at construction.
void ProcessFailedArgs::implement(ICoreWebView2ProcessFailedEventArgsVtbl& table) {
  table.get_ProcessFailedKind = [](ICoreWebView2ProcessFailedEventArgs* This,
                                   COREWEBVIEW2_PROCESS_FAILED_KIND* kind) -> HRESULT {
    log_call(Names::interface_name, "get_ProcessFailedKind");
    return set_out(kind, self(This)->kind);
  };
}

}  // namespace fake_webview2
