// The Linux program "zelkvoice".
#include "platform/environment.h"
#include "platform/process.h"
#include "program/program.h"

int main(int argc, char** argv) {
  // Linux: before the temporary folder (wiped at boot) the XDG data folders; WebKitGTK comes with
  // the system's packages, so there is no download page to open.
  const zelk::ProgramChoices choices{zelk::DataFolderRules{true}, zelk::missing_webkitgtk_notice(), true};
  // Worker threads are never joined: end without running static destructors under their feet.
  zelk::platform::exit_process(zelk::run_program(zelk::platform::command_line_arguments(argc, argv), choices));
}
