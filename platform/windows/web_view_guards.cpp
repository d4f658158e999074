// The guards that keep a page's frames from reaching past the app: dialogs, permissions,
// downloads, logins, certificates, external schemes.
#include <memory>

#include "platform/debug_output.h"
#include "platform/ui_timer.h"
#include "platform/url_origin.h"
#include "platform/windows/script_dialog.h"
#include "platform/windows/web_view_backend.h"

namespace zelk::platform {
namespace {

// Without a default label the compiler can warn when the enumeration gains a value. A kind outside
// the four gives nullopt, which the dialog handler treats like a dialog that may not be shown.
std::optional<ScriptDialogKind> dialog_kind_for(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT:
      return ScriptDialogKind::alert;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
      return ScriptDialogKind::confirm;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT:
      return ScriptDialogKind::prompt;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD:
      return ScriptDialogKind::beforeunload;
  }
  return std::nullopt;
}

PermissionKind permission_kind_for(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION:
      return PermissionKind::unknown;
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
      return PermissionKind::microphone;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
      return PermissionKind::camera;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
      return PermissionKind::geolocation;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
      return PermissionKind::notifications;
    default:
      return PermissionKind::other;
  }
}

// Goes through the std::string that read_string gives and back to wide text. A failed read becomes
// an empty string, so a dialog still opens, only without that text.
std::wstring read_wide(ICoreWebView2ScriptDialogOpeningEventArgs* args,
                       HRESULT (STDMETHODCALLTYPE ICoreWebView2ScriptDialogOpeningEventArgs::*getter)(LPWSTR*)) {
  return to_wide(read_string(args, getter).value_or(std::string()));
}

// Shows the dialog once the handler has returned (a modal loop inside an engine's event is asking
// for trouble), answers the engine and lets it go on.
void answer_later(ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> args, ComPtr<ICoreWebView2Deferral> deferral,
                  HWND owner, ScriptDialogRequest request) {
  (void)start_ui_timer(std::chrono::milliseconds(0), [args, deferral, owner, request] {
    // Runs from the timer, after the event handler has returned. The captured pointers keep the
    // event's arguments and the deferral alive until then, and `request` is a copy.
    const std::optional<std::wstring> answer = show_script_dialog(owner, request);
    // No answer means that Accept is not called, which the engine takes as cancelled. The deferral
    // is completed on both paths, because the page's script stays blocked until it is.
    if (answer) {
      // Only a prompt returns text to the page, and it has to be in place before the engine is let
      // go on.
      if (request.kind == ScriptDialogKind::prompt) (void)args->put_ResultText(answer->c_str());
      (void)args->Accept();
    }
    (void)deferral->Complete();
  });
}

}  // namespace

// Asks an object already in hand for an interface that older runtimes do not have. An empty
// pointer is a normal result here, not an error.
ComPtr<IUnknown> query_newer(const ComPtr<ICoreWebView2>& web_view, const IID& iid, const char* what) {
  const ComPtr<IUnknown> found = web_view.query<IUnknown>(iid);
  // `what` ends the sentence, so it should read on from "the runtime lacks" and needs no newline
  // of its own.
  if (!found) write_debug_output(std::string("web view: the runtime lacks ") + what + "\n");
  return found;
}

// WebView2 raises this event only while its default script dialogs are switched off in the
// settings, which is not done here.
HRESULT WebViewEvents::add_script_dialog_handler(std::function<bool(const std::string& frame_url)> may_show,
                                                 HWND owner, std::wstring title, std::wstring leave_page_question) {
  auto handler = make_handler<ICoreWebView2ScriptDialogOpeningEventHandler>(
      IID_ICoreWebView2ScriptDialogOpeningEventHandler,
      [may_show = std::move(may_show), owner, title = std::move(title),
       leave_page_question = std::move(leave_page_question)](
          ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) -> HRESULT {
        // An address that cannot be read reaches `may_show` as an empty string.
        const std::string frame = read_string(args, &ICoreWebView2ScriptDialogOpeningEventArgs::get_Uri).value_or("");
        COREWEBVIEW2_SCRIPT_DIALOG_KIND engine_kind{};
        if (FAILED(args->get_Kind(&engine_kind))) return S_OK;
        const std::optional<ScriptDialogKind> kind = dialog_kind_for(engine_kind);
        // A missing `may_show` means no dialog at all. The last test also guards the *kind below,
        // as an unknown kind never gets past this block.
        if (!may_show || !may_show(frame) || !kind) {
          // Unseen: an alert returns, a confirm gives false, a prompt null; the question before
          // leaving is answered "leave", so no frame can hold the page where it is.
          return kind == ScriptDialogKind::beforeunload ? args->Accept() : S_OK;
        }
        ScriptDialogRequest request{*kind, title, L"", L""};
        // For beforeunload the page's own message is not even read; the question given at
        // registration stands in for it.
        request.message = *kind == ScriptDialogKind::beforeunload
                              ? leave_page_question
                              : read_wide(args, &ICoreWebView2ScriptDialogOpeningEventArgs::get_Message);
        if (*kind == ScriptDialogKind::prompt) {
          request.default_text = read_wide(args, &ICoreWebView2ScriptDialogOpeningEventArgs::get_DefaultText);
        }
        ComPtr<ICoreWebView2Deferral> deferral;
        // Without a deferral the engine would take the dialog as closed once this handler returns,
        // and a later answer would come too late. So nothing is shown then and the dialog counts
        // as cancelled.
        if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return S_OK;
        // The event only lends `args` for the length of the call; the timer's callback needs a
        // reference of its own.
        answer_later(ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>::retain(args), deferral, owner, request);
        return S_OK;
      });
  return add_to(web_view_, &ICoreWebView2::add_ScriptDialogOpening, &ICoreWebView2::remove_ScriptDialogOpening,
                handler);
}

HRESULT WebViewEvents::add_permission_handler(
    std::function<bool(PermissionKind kind, const std::string& page_url)> decide) {
  auto handler = make_handler<ICoreWebView2PermissionRequestedEventHandler>(
      IID_ICoreWebView2PermissionRequestedEventHandler,
      [decide = std::move(decide)](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
        COREWEBVIEW2_PERMISSION_KIND kind{};
        // Leaves the state untouched when there is nothing to decide with, so the engine goes on
        // as if no handler were there.
        if (FAILED(args->get_PermissionKind(&kind)) || !decide) return S_OK;
        // The page's address may be empty, when it could not be read; `decide` is still asked.
        const std::string page =
            read_string(args, &ICoreWebView2PermissionRequestedEventArgs::get_Uri).value_or(std::string());
        if (!decide(permission_kind_for(kind), page)) return S_OK;  // WebView2's own prompt
        // The only state this handler ever sets is ALLOW. It never denies: a refusal by `decide`
        // hands the request back to the engine.
        return args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
      });
  return add_to(web_view_, &ICoreWebView2::add_PermissionRequested, &ICoreWebView2::remove_PermissionRequested,
                handler);
}

HRESULT WebViewEvents::add_download_guard(
    std::function<void(const std::string& url, const std::string& document_url)> on_download) {
  const auto view = newer_interface<ICoreWebView2_4>(web_view_, IID_ICoreWebView2_4,
                                                     "ICoreWebView2_4 (DownloadStarting): downloads are the engine's");
  // S_FALSE passes a SUCCEEDED test, so a caller that checks only for failure carries on without
  // this guard. The other guards that need a newer interface do the same.
  if (!view) return S_FALSE;
  auto handler = make_handler<ICoreWebView2DownloadStartingEventHandler>(
      IID_ICoreWebView2DownloadStartingEventHandler,
      [on_download = std::move(on_download)](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
        // Cancelled before it writes, and handled, so the engine shows no download bar either.
        const HRESULT cancelled = args->put_Cancel(TRUE);
        // Tried even if the cancel failed, so the two outcomes are independent of each other.
        const HRESULT handled = args->put_Handled(TRUE);
        ComPtr<ICoreWebView2DownloadOperation> download;
        // Reporting is optional: when the operation or its address cannot be had, the download is
        // still cancelled and the callback is not run.
        if (SUCCEEDED(args->get_DownloadOperation(download.put())) && download && on_download) {
          // WebView2 does not say which document asked for it.
          if (const auto url = read_string(download.get(), &ICoreWebView2DownloadOperation::get_Uri)) {
            on_download(*url, std::string());
          }
        }
        // A failed cancel outranks the other result: E_FAIL and S_OK give E_FAIL, while S_OK and
        // E_FAIL give the E_FAIL from put_Handled.
        return FAILED(cancelled) ? cancelled : handled;
      });
  return add_to(view, &ICoreWebView2_4::add_DownloadStarting, &ICoreWebView2_4::remove_DownloadStarting, handler);
}

// Refuses unless told otherwise: an unreadable address, an empty origin, a missing `may_ask` or a
// false answer all cancel the request. This is the reverse of the permission handler, where a
// missing callback leaves the engine to decide.
HRESULT WebViewEvents::add_login_guard(std::function<bool(const std::string& server_url)> may_ask) {
  const auto view = newer_interface<ICoreWebView2_10>(
      web_view_, IID_ICoreWebView2_10, "ICoreWebView2_10 (BasicAuthenticationRequested): any server may ask for a login");
  if (!view) return S_FALSE;
  auto handler = make_handler<ICoreWebView2BasicAuthenticationRequestedEventHandler>(
      IID_ICoreWebView2BasicAuthenticationRequestedEventHandler,
      [may_ask = std::move(may_ask)](ICoreWebView2*, ICoreWebView2BasicAuthenticationRequestedEventArgs* args) -> HRESULT {
        const std::string url =
            read_string(args, &ICoreWebView2BasicAuthenticationRequestedEventArgs::get_Uri).value_or(std::string());
        // `may_ask` sees what url_origin returns with a slash added, not the full address, so its
        // rules have to be written for that form.
        const std::string origin = url_origin(url);
        if (!origin.empty() && may_ask && may_ask(origin + "/")) return S_OK;  // the engine's own prompt
        return args->put_Cancel(TRUE);
      });
  return add_to(view, &ICoreWebView2_10::add_BasicAuthenticationRequested,
                &ICoreWebView2_10::remove_BasicAuthenticationRequested, handler);
}

// Takes no callback: each certificate error reported to this handler is answered with a cancel,
// with no exception for any server.
HRESULT WebViewEvents::add_certificate_guard() {
  const auto view = newer_interface<ICoreWebView2_14>(
      web_view_, IID_ICoreWebView2_14,
      "ICoreWebView2_14 (ServerCertificateErrorDetected): the engine's own certificate page may offer to go on");
  if (!view) return S_FALSE;
  auto handler = make_handler<ICoreWebView2ServerCertificateErrorDetectedEventHandler>(
      IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler,
      [allowed = allowed_](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) -> HRESULT {
        // Written before the action is set, so the address is recorded even if that call fails. An
        // unreadable address replaces an older one with an empty string.
        allowed->certificate_error_url =
            read_string(args, &ICoreWebView2ServerCertificateErrorDetectedEventArgs::get_RequestUri)
                .value_or(std::string());
        return args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
      });
  return add_to(view, &ICoreWebView2_14::add_ServerCertificateErrorDetected,
                &ICoreWebView2_14::remove_ServerCertificateErrorDetected, handler);
}

// Nothing is asked and nobody is told: the handler captures no state and cancels each launch it is
// given.
HRESULT WebViewEvents::add_external_scheme_guard() {
  const auto view = newer_interface<ICoreWebView2_18>(
      web_view_, IID_ICoreWebView2_18,
      "ICoreWebView2_18 (LaunchingExternalUriScheme): a frame may ask to start another program");
  if (!view) return S_FALSE;
  auto handler = make_handler<ICoreWebView2LaunchingExternalUriSchemeEventHandler>(
      IID_ICoreWebView2LaunchingExternalUriSchemeEventHandler,
      [](ICoreWebView2*, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) -> HRESULT {
        // Top-level ones never get here (the filter cancels them); a frame's starts nothing either.
        return args->put_Cancel(TRUE);
      });
  return add_to(view, &ICoreWebView2_18::add_LaunchingExternalUriScheme,
                &ICoreWebView2_18::remove_LaunchingExternalUriScheme, handler);
}

}  // namespace zelk::platform
