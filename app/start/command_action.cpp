#include "app/start/command_action.h"

#include <algorithm>

#include "product/build_facts.h"
#include "product/names.h"

namespace zelk {
namespace {

bool has(const std::vector<std::string>& arguments, const char* option) {
  return std::find(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(), option) != arguments.end();
}

}  // namespace

CommandAction read_command_action(const std::vector<std::string>& arguments) {
  CommandAction action;
  if (has(arguments, help_option)) {
    action.kind = CommandAction::Kind::help;
  } else if (has(arguments, version_option)) {
    action.kind = CommandAction::Kind::version;
  } else if (has(arguments, uninstall_option)) {
    action.kind = CommandAction::Kind::uninstall;
    action.quiet = has(arguments, quiet_option);
  } else {
    // Only the very arguments the uninstaller writes; anything else is an ordinary start.
    const auto found = std::find(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(),
                                 finish_uninstall_option);
    if (found != arguments.end() && arguments.end() - found >= 3) {
      action.kind = CommandAction::Kind::finish_uninstall;
      action.waited_handle = *(found + 1);
      action.program_path = *(found + 2);
    }
  }
  return action;
}

std::string usage_text() {
  return "Aufruf: ZelkVoice [OPTION] [LINK]\n"
         "\n"
         "Startet ZelkVoice oder holt das laufende ZelkVoice nach vorne.\n"
         "\n"
         "  zelkvoice://pair/CODE   mit dem Spiel verbinden (Kopplungslink)\n"
         "  zelkvoice:...           jeder andere zelkvoice:-Link öffnet ZelkVoice\n"
         "  --tray                  minimiert starten\n"
         "  --restart               neu starten (auf das Ende des laufenden ZelkVoice warten)\n"
         "  --uninstall             ZelkVoice entfernen\n"
         "  --quiet                 mit --uninstall: ohne Fragen entfernen, Anmeldung und\n"
         "                          Einstellungen bleiben\n"
         "  --version               Version anzeigen\n"
         "  --help                  diese Hilfe anzeigen\n";
}

std::string version_text() { return std::string(product::product_name) + " " + build_facts::version + "\n"; }

}  // namespace zelk
