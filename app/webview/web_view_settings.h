#pragma once
// What the app chooses for its main window and web view; both platform backends read these.
#include <string>

namespace zelk {

inline constexpr char main_window_title[] = "ZelkVoice";
inline constexpr int initial_client_width = 1280;
inline constexpr int initial_client_height = 820;
inline constexpr int minimum_client_width = 420;
inline constexpr int minimum_client_height = 560;

// The web view's user-data folder inside the data folder.
inline constexpr char web_view_data_folder_name[] = "webview";

inline constexpr char browser_arguments[] =
    "--disable-background-timer-throttling --disable-renderer-backgrounding "
    "--disable-backgrounding-occluded-windows --autoplay-policy=no-user-gesture-required "
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,AudioServiceOutOfProcess";

// Runs in every top-level document after the message bridge, before the page's own scripts:
// "window.ZELK_APP='1.0.9';" with the app version.
std::string initialisation_script();

inline constexpr char missing_runtime_caption[] = "ZelkVoice";
inline constexpr char missing_runtime_text[] =
    "Für ZelkVoice fehlt die Microsoft WebView2 Runtime. Sie wird jetzt im Browser geöffnet, "
    "einfach installieren und ZelkVoice neu starten.";
inline constexpr char runtime_download_url[] = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";

}  // namespace zelk
