#pragma once
// Taking ZelkVoice out of the user's profile: the order, the two questions and the last box, and
// what the exit code says. Each OS passes the removals of what it wrote.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zelk {

// The copy of the program that deletes the uninstalled program once it has ended (Windows); the
// two arguments after it are the handle it waits on and the program path. Not for users.
inline constexpr char finish_uninstall_option[] = "--finish-uninstall";

inline constexpr char uninstall_caption[] = "ZelkVoice";
inline constexpr char uninstall_question[] = "ZelkVoice wirklich entfernen?";
inline constexpr char web_view_data_question[] =
    "Auch die Anmeldung und die Einstellungen von ZelkVoice l\u00f6schen?";
inline constexpr char uninstalled_text[] = "ZelkVoice wurde entfernt.";
// Said instead of the last box when something stayed: the entry stays too, so trying again works.
inline constexpr char uninstall_incomplete_text[] =
    "ZelkVoice konnte nicht vollst\u00e4ndig entfernt werden. Bitte ZelkVoice schlie\u00dfen und nochmal "
    "versuchen.";

// One thing to remove; `remove` is true when nothing of it is left (also when it was never there).
struct Removal {
  std::string name;  // named on the debug output when it stays
  std::function<bool()> remove;
};

// The boxes, with the caption "ZelkVoice": a Ja/Nein question (true for Ja), the last word, and
// the warning when something stayed.
struct UninstallDialogs {
  std::function<bool(const std::string& text)> ask;
  std::function<void(const std::string& text)> tell;
  std::function<void(const std::string& text)> warn;
};

// How long the uninstall waits for a running ZelkVoice (and its web engine) to end.
inline constexpr std::chrono::seconds running_instance_close_limit{10};

struct UninstallSteps {
  // Asks the running instance to close and waits for it; false when it is still there. Empty
  // where there is nothing to wait for.
  std::function<bool()> close_running_instance;
  // In this order, before the question about the web view's data.
  std::vector<Removal> removals;
  Removal web_view_data;
  // After the web view's data, one after the other and each only when everything before went:
  // what must stay while the user may need to try again (the program, the entry that starts it).
  std::vector<Removal> last;
  // Tidying that reports nothing (an emptied data folder), and telling the shell.
  std::function<void()> finish;

  UninstallDialogs dialogs;
  std::function<void(const std::string& line)> report_failure;
};

enum class UninstallOutcome { cancelled, removed, incomplete };

// Without `quiet`: the first question (Nein ends here and removes nothing), then the removals,
// the second question (Ja removes the web view's data), the last removals and one last box.
// With `quiet`: nothing is asked or shown and the web view's data stays.
UninstallOutcome run_uninstall(const UninstallSteps& steps, bool quiet);

// 0 removed or cancelled, 1 when something stayed.
int uninstall_exit_code(UninstallOutcome outcome);

}  // namespace zelk
