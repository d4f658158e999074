#pragma once
// The UI process's side of the app's web process extension (web_extension/navigation_guard.cpp):
// where it lies, what it is given, and what it reports.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/address_scope.h"

namespace zelk::platform {

// The folder that holds the extension and nothing else: "web-extension" beside the program (the
// build folder), else "../lib/zelkvoice/web-extension" from the program's folder (installed under
// /usr/bin and /usr/lib). Nothing when neither holds it.
std::optional<std::filesystem::path> web_extension_folder(const std::filesystem::path& program_path);

// Makes every web process of `context` load the extension with the two scopes. False when the
// extension is not where the program expects it.
bool load_web_extension(WebKitWebContext* context, const AddressScope& top_level_scope,
                        const AddressScope& trusted_frames);

// The address of a top-level navigation that the extension stopped unsent, when `message` says so.
std::optional<std::string> refused_navigation(WebKitUserMessage* message);

}  // namespace zelk::platform
