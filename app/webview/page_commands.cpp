/*
 * Turns a text posted by the page into one action. The sender is checked first; then the text must
 * equal a command exactly, except for "b ", which carries a key list after it. Unknown texts do
 * nothing.
 */
#include "app/webview/page_commands.h"

#include "app/keys/key_list.h"

namespace zelk {

void handle_page_command(std::string_view message, std::string_view sender_url, PageCommandContext& context) {
  if (!is_service_url(sender_url, context.origin)) return;

  // substr(0, 2) on a shorter or empty message returns what there is and does not throw.
  if (message.substr(0, 2) == "b ") {
    context.key_watch.replace_watched_keys(parse_key_list(message.substr(2)));
  } else if (message == "auto 1") {
    context.actions.set_autostart(context.program_path, true);
  } else if (message == "auto 0") {
    context.actions.set_autostart(context.program_path, false);
  } else if (message == "shortcut") {
    context.actions.create_shortcuts(context.program_path, true);
  } else if (message == "type 1") {
    context.key_watch.set_typing_detection(true);
  } else if (message == "type 0") {
    context.key_watch.set_typing_detection(false);
  } else if (message == "quit") {
    context.actions.quit();
  } else if (message == "restart") {
    context.actions.restart(context.program_path);
  }
}

}  // namespace zelk
