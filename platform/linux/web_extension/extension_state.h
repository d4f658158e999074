#pragma once
// What the extension is told once at start-up and keeps for the web process's life.
#include <webkit2/webkit-web-extension.h>

#include "platform/address_scope.h"

namespace zelk::platform::extension {

struct ExtensionState {
  WebKitWebExtension* extension = nullptr;
  // Empty (nothing passes, no frame is trusted) when the UI process's word did not arrive.
  AddressScope top_level_scope;
  AddressScope trusted_frames;
};

ExtensionState& state();

// A frame's window object was made (frame_scripts.cpp).
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer);

}  // namespace zelk::platform::extension
