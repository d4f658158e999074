#pragma once
// What the app's web process extension and the UI process say to each other.

namespace zelk::platform {

// The UI process hands the extension two scopes at start: GVariant "(asasasas)", the top-level
// scope's prefixes and whole addresses, then those of the trusted frames.
inline constexpr char extension_scopes_format[] = "(asasasas)";
// Extension -> UI: a top-level navigation to the address was stopped before its first request
// left; the navigation filter decides what becomes of it. GVariant "(sb)": the address, and
// whether the service asked for it (its request's referrer is a service address, or a service
// address redirected to it).
inline constexpr char refused_navigation_message[] = "zelk-refused-navigation";
inline constexpr char refused_navigation_format[] = "(sb)";
// Extension -> UI: a frame is asked whether it may be left (its beforeunload event), before any
// question the page may ask; GVariant "b": whether it is the service's top document.
inline constexpr char leave_page_asked_message[] = "zelk-leave-page-asked";

// Where the extension sends a refused top-level request instead: the load fails there at once, and
// the UI process knows the failure as its own.
inline constexpr char refused_request_address[] = "zelk-refused:";

}  // namespace zelk::platform
