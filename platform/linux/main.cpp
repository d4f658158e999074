// The Linux program "zelkvoice".
#include "app/core/program.h"
#include "platform/environment.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // Worker threads are never joined: end without running static destructors under their feet.
  zelk::platform::exit_process(zelk::run_program(zelk::platform::command_line_arguments(argc, argv)));
}
