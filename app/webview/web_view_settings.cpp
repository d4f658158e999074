/*
 * Builds the script that gives the page the app version, inserted unescaped, so it must hold no
 * single quote.
 */
#include "app/webview/web_view_settings.h"

#include "app/core/version.h"

namespace zelk {

std::string initialisation_script() { return std::string("window.ZELK_APP='") + app_version + "';"; }

}  // namespace zelk
