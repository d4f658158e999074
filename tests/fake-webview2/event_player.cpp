/*
 * Turns one line of the events file into one call on the web view. play_event_line parses the
 * line, play picks the branch by the "event" name, and the small readers fetch the fields,
 * returning null or an empty optional for a value that cannot be used. Each branch checks its
 * fields before it calls the view, so a rejected line raises no event and is logged as unreadable
 * instead. Keys a branch does not ask for are ignored.
 */
#include "event_player.h"

#include <cstdlib>

#include "event_line.h"
#include "json.h"

namespace fake_webview2 {
namespace {

// Null stands for both a missing key and a value that is not a string. The pointer leads into the
// event, so it is valid only while that map lives.
const std::string* text_of(const EventLine& event, const char* key) {
  const auto found = event.find(key);
  return found != event.end() && found->second.text ? &*found->second.text : nullptr;
}

// Gives the value as written, so a string still has its quotes here.
const std::string* json_of(const EventLine& event, const char* key) {
  const auto found = event.find(key);
  return found != event.end() ? &found->second.json : nullptr;
}

// Only the bare words count: a quoted "true" keeps its quotes in the JSON text, matches neither
// word and gives nothing.
std::optional<BOOL> bool_of(const EventLine& event, const char* key) {
  const std::string* json = json_of(event, key);
  if (json == nullptr) return std::nullopt;
  if (*json == "true") return TRUE;
  if (*json == "false") return FALSE;
  return std::nullopt;
}

std::optional<long long> number_of(const EventLine& event, const char* key) {
  const std::string* json = json_of(event, key);
  // Empty text must be caught here: strtoll would return 0 with end at the terminator, which looks
  // like a valid zero.
  if (json == nullptr || json->empty()) return std::nullopt;
  char* end = nullptr;
  const long long value = std::strtoll(json->c_str(), &end, 10);
  // The whole text must be used up: 12 passes, while 1.5 stops at the point and a quoted "12"
  // stops at its first quote.
  if (*end != '\0') return std::nullopt;
  return value;
}

// An optional flag: its value, `otherwise` when absent, nothing when it is not a boolean.
std::optional<BOOL> flag_of(const EventLine& event, const char* key, BOOL otherwise) {
  // Presence is tested separately because bool_of gives nothing both for a missing key and for a
  // wrong value. So "user_initiated":1 makes the line unreadable and does not fall back to the
  // default.
  if (event.count(key) == 0) return otherwise;
  return bool_of(event, key);
}

std::optional<COREWEBVIEW2_PERMISSION_KIND> permission_kind(const std::string& name) {
  if (name == "microphone") return COREWEBVIEW2_PERMISSION_KIND_MICROPHONE;
  if (name == "camera") return COREWEBVIEW2_PERMISSION_KIND_CAMERA;
  if (name == "geolocation") return COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION;
  if (name == "notifications") return COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS;
  // "other" is a valid request of the unknown kind; a name missing from this list gives nothing,
  // and the line is refused.
  if (name == "other") return COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  return std::nullopt;
}

std::optional<COREWEBVIEW2_SCRIPT_DIALOG_KIND> dialog_kind(const std::string& name) {
  if (name == "alert") return COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
  if (name == "confirm") return COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM;
  if (name == "prompt") return COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT;
  if (name == "beforeunload") return COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD;
  return std::nullopt;
}

std::optional<COREWEBVIEW2_PROCESS_FAILED_KIND> process_failed_kind(const std::string& name) {
  if (name == "render_process_exited") return COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  if (name == "browser_process_exited") return COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  return std::nullopt;
}

// The events that carry only an address: their player by name.
using UriPlayer = void (WebView::*)(const std::wstring& uri);
// Null means the name belongs to another group, and play goes on to its next test.
UriPlayer uri_event(const std::string& name) {
  if (name == "BasicAuthenticationRequested") return &WebView::play_basic_authentication;
  if (name == "LaunchingExternalUriScheme") return &WebView::play_external_scheme;
  return nullptr;
}

// The events of an address that a top-level navigation may have met ("navigation":true).
using NavigationUriPlayer = void (WebView::*)(const std::wstring& uri, bool navigation);
NavigationUriPlayer navigation_uri_event(const std::string& name) {
  if (name == "DownloadStarting") return &WebView::play_download_starting;
  if (name == "ServerCertificateErrorDetected") return &WebView::play_certificate_error;
  return nullptr;
}

// True when the line named a known event with every field it needs.
bool play(WebView& view, const EventLine& event) {
  const std::string* name = text_of(event, "event");
  if (name == nullptr) return false;
  if (*name == "NavigationStarting") {
    const std::string* uri = text_of(event, "uri");
    const auto user_initiated = flag_of(event, "user_initiated", FALSE);
    // The test asks whether the flag could be read, not whether it is set: an optional that holds
    // FALSE passes.
    if (uri == nullptr || !user_initiated) return false;
    view.play_navigation_starting(utf16(*uri), *user_initiated);
    return true;
  }
  if (*name == "WebMessageReceived") {
    const std::string* source = text_of(event, "source");
    const std::string* text = text_of(event, "text");
    const std::string* json = json_of(event, "json");
    // Exactly one of the two must be there: with both missing the comparison is true == true, with
    // both present false == false, and either way the line is refused.
    if (source == nullptr || (text == nullptr) == (json == nullptr)) return false;
    if (text != nullptr) {
      // A text message reads as JSON too: the string in quotes, as the engine gives it.
      view.play_web_message(utf16(*source), utf16(*text), utf16(*json_of(event, "text")));
    } else {
      // The missing text is what later makes TryGetWebMessageAsString fail for this message.
      view.play_web_message(utf16(*source), std::nullopt, utf16(*json));
    }
    return true;
  }
  if (*name == "NewWindowRequested") {
    const std::string* uri = text_of(event, "uri");
    // Defaults to TRUE here, while NavigationStarting defaults to FALSE.
    const auto user_initiated = flag_of(event, "user_initiated", TRUE);
    if (uri == nullptr || !user_initiated) return false;
    view.play_new_window(utf16(*uri), *user_initiated);
    return true;
  }
  if (const UriPlayer player = uri_event(*name)) {
    const std::string* uri = text_of(event, "uri");
    if (uri == nullptr) return false;
    (view.*player)(utf16(*uri));
    return true;
  }
  if (const NavigationUriPlayer player = navigation_uri_event(*name)) {
    const std::string* uri = text_of(event, "uri");
    const auto navigation = flag_of(event, "navigation", FALSE);
    if (uri == nullptr || !navigation) return false;
    (view.*player)(utf16(*uri), *navigation != FALSE);
    return true;
  }
  if (*name == "ScriptDialogOpening") {
    const std::string* uri = text_of(event, "uri");
    const std::string* kind = text_of(event, "kind");
    // The name is looked up only when it is there; a missing kind and an unknown one both end as
    // an empty optional.
    const auto kind_value = kind != nullptr ? dialog_kind(*kind) : std::nullopt;
    if (uri == nullptr || !kind_value) return false;
    view.play_script_dialog(utf16(*uri), *kind_value);
    return true;
  }
  if (*name == "ProcessFailed") {
    const std::string* kind = text_of(event, "kind");
    const auto kind_value = kind != nullptr ? process_failed_kind(*kind) : std::nullopt;
    if (!kind_value) return false;
    view.play_process_failed(*kind_value);
    return true;
  }
  if (*name == "PermissionRequested") {
    const std::string* uri = text_of(event, "uri");
    const std::string* kind = text_of(event, "kind");
    const auto kind_value = kind != nullptr ? permission_kind(*kind) : std::nullopt;
    if (uri == nullptr || !kind_value) return false;
    view.play_permission(utf16(*uri), *kind_value);
    return true;
  }
  if (*name == "NavigationCompleted") {
    const auto success = bool_of(event, "success");
    const auto status = number_of(event, "status");
    // Without an "id": the latest navigation's.
    const auto id = event.count("id") != 0 ? number_of(event, "id") : std::optional<long long>(view.last_navigation_id);
    // An "id" that is present but no number is refused and not replaced by the latest one.
    // Negative ids must stop here, since the cast below would turn -1 into 18446744073709551615.
    if (!success || !status || !id || *id < 0) return false;
    // The status number is cast as it stands, so a test can send any value, even one the
    // enumeration does not name.
    view.play_navigation_completed(*success, static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(*status),
                                   static_cast<UINT64>(*id));
    return true;
  }
  return false;
}

}  // namespace

void play_event_line(WebView& view, const std::string& line) {
  const auto event = parse_event_line(line);
  // play runs only if parsing succeeded. The original line goes into the log as an escaped string,
  // and since the caller is told nothing, poll_events carries on with the next line.
  if (!event || !play(view, *event)) log_line("{\"event\":\"unreadable\",\"line\":" + json_string(line) + "}");
}

}  // namespace fake_webview2
