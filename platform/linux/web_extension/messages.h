#pragma once
// What the app's web process extension and the UI process say to each other.

namespace zelk::platform {

// The UI process hands the extension two scopes at start: GVariant "(asasasas)", the top-level
// scope's prefixes and whole addresses, then those of the trusted frames.
inline constexpr char extension_scopes_format[] = "(asasasas)";
// Extension -> UI: a top-level navigation to the address (a GVariant string) was stopped before its
// first request left; the navigation filter decides what becomes of it.
inline constexpr char refused_navigation_message[] = "zelk-refused-navigation";

// Where the extension sends a refused top-level request instead: the load fails there at once, and
// the UI process knows the failure as its own.
inline constexpr char refused_request_address[] = "zelk-refused:";

}  // namespace zelk::platform
