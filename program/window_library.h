#pragma once
// The Linux program comes in two parts. `zelkvoice` itself makes the instance decision and the
// handoff and links nothing of GTK or WebKitGTK, so a second start maps none of their libraries
// and ends about as soon as a process can; only the running instance loads the rest of the app
// (window, web view, bridge, keys, updater) from this library, found beside the program or in
// ../lib/zelkvoice (platform/linux/program_files.h).
namespace zelk {

// In a folder of its own, as the web process extension is: a library right in /usr/lib/zelkvoice
// would have cpack call ldconfig from the package's maintainer scripts.
inline constexpr char window_library_file_name[] = "window/zelkvoice-window.so";
inline constexpr char window_library_symbol[] = "zelk_window_library";
// Raised with every change to WindowLibrary.
inline constexpr int window_library_interface = 2;

// What the library offers the program, under the name window_library_symbol.
struct WindowLibrary {
  int interface;
  // The program and the library must come from one build; a library of another version beside
  // the program is refused.
  const char* app_version;
  // Start-up after the claim, with the claimed socket's descriptor (the library takes it over).
  // Returns the exit code when start-up ends early; otherwise the event loop ends the process.
  int (*run_running_instance)(int argc, char** argv, int listener);
  // "--uninstall [--quiet]", which needs the library's boxes and what the app wrote: its exit code.
  int (*run_uninstall)(int argc, char** argv);
  // The warning box, for the start that finds some other program on the port.
  void (*show_warning_message)(const char* caption, const char* text);
};

}  // namespace zelk
