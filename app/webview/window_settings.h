#pragma once
// What the app chooses for its main window and web view; both platform backends read these.
#include <optional>
#include <string>

#include "platform/engine_options.h"

namespace zelk {

inline constexpr char main_window_title[] = "ZelkVoice";
inline constexpr int initial_client_width = 1280;
inline constexpr int initial_client_height = 820;
inline constexpr int minimum_client_width = 420;
inline constexpr int minimum_client_height = 560;

// The web view's user-data folder inside the data folder.
inline constexpr char web_view_data_folder_name[] = "webview";

// Voice keeps running while the window is hidden or covered, and the page may play sound at once.
platform::EngineOptions web_engine_options();

// Runs in every top-level document after the message bridge, before the page's own scripts:
// "window.ZELK_APP='<version>';" with the version from product/build_facts.h.
std::string initialisation_script();

// What a user without a working web engine is told, and where the engine can be had.
struct MissingEngineNotice {
  std::string caption;
  std::string text;
  // Opened in the browser once the box is closed; none where the system's packages provide it.
  std::optional<std::string> download_url;
};

inline constexpr char missing_engine_caption[] = "ZelkVoice";
inline constexpr char missing_webview2_text[] =
    "Für ZelkVoice fehlt die Microsoft WebView2 Runtime. Sie wird jetzt im Browser geöffnet, "
    "einfach installieren und ZelkVoice neu starten.";
inline constexpr char webview2_download_url[] = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";
inline constexpr char missing_webkitgtk_text[] =
    "ZelkVoice kann die Web-Engine nicht starten. Bitte WebKitGTK installieren bzw. das System aktualisieren.";

MissingEngineNotice missing_webview2_notice();
MissingEngineNotice missing_webkitgtk_notice();

}  // namespace zelk
