/*
 * Locates the extension library from the program's path and registers its folder with a web
 * context, along with two address scopes packed into one GVariant. WebKit passes that value to the
 * extension's initialize function in each web process, which unpacks it by position. Registration
 * has to come before the context loads anything, since web processes already running are not
 * affected.
 */
#include "platform/linux/web_extension_host.h"

#include "platform/environment.h"
#include "platform/linux/program_files.h"
#include "platform/linux/web_extension/messages.h"

namespace zelk::platform {
namespace {

constexpr char extension_file_name[] = "zelkvoice-web-extension.so";

// The result is a floating reference that the enclosing tuple takes over, so nobody unrefs it
// here. The array type is fixed up front, so an empty list still gives a valid "as".
GVariant* strings_variant(const std::vector<std::string>& strings) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& text : strings) g_variant_builder_add(&builder, "s", text.c_str());
  return g_variant_builder_end(&builder);
}

GVariant* scopes_variant(const AddressScope& top_level, const AddressScope& trusted_frames) {
  // The order is a contract with navigation_guard.cpp: scope_at reads children 0 and 1 as the
  // top-level scope, 2 and 3 as the trusted frames.
  GVariant* parts[] = {strings_variant(top_level.prefixes), strings_variant(top_level.exact),
                       strings_variant(trusted_frames.prefixes), strings_variant(trusted_frames.exact)};
  return g_variant_new_tuple(parts, 4);
}

}  // namespace

std::optional<std::filesystem::path> web_extension_folder(const std::filesystem::path& program_path) {
  const std::optional<std::filesystem::path> file =
      find_program_file(program_path, std::filesystem::path("web-extension") / extension_file_name);
  if (!file) return std::nullopt;
  // WebKit takes a directory, so finding the library serves to prove which folder holds it.
  return file->parent_path();
}

bool load_web_extension(WebKitWebContext* context, const AddressScope& top_level_scope,
                        const AddressScope& trusted_frames) {
  const std::string program = program_path();
  // Both failure returns come before the context is touched.
  if (program.empty()) return false;
  const std::optional<std::filesystem::path> folder = web_extension_folder(program);
  if (!folder) return false;
  webkit_web_context_set_web_extensions_directory(context, folder->c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 scopes_variant(top_level_scope, trusted_frames));
  return true;
}

std::optional<std::string> refused_navigation(WebKitUserMessage* message) {
  if (g_strcmp0(webkit_user_message_get_name(message), refused_navigation_message) != 0) return std::nullopt;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return std::nullopt;
  return std::string(g_variant_get_string(parameters, nullptr));
}

}  // namespace zelk::platform
