// The GTK shell's loop on a real X display: wakes from any thread become woken calls on the UI
// thread, and closing the window becomes a close request. `run` never returns, so each case runs in
// a child process that reports what it saw through its exit code.
#include "platform/window_shell.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace zelk::platform {
namespace {

using namespace std::chrono_literals;

bool have_display() { return std::getenv("DISPLAY") != nullptr; }

std::unique_ptr<WindowShell> make_shell() {
  std::unique_ptr<WindowShell> shell = WindowShell::create();
  if (!shell) std::_Exit(90);
  return shell;
}

// Ends the child after a pause long enough for any further woken call to arrive.
void exit_after_pause(int code) {
  static int exit_code;
  exit_code = code;
  g_timeout_add(
      300, [](gpointer) -> gboolean { std::_Exit(exit_code); }, nullptr);
}

// Exit code: woken calls for the wakes before run, times ten, plus those for one wake from a
// worker thread while the loop runs.
struct WakeCounter final : LoopHandler {
  Waker wake;
  int early = 0;
  int late = 0;
  bool worker_started = false;

  void close_requested() override { std::_Exit(80); }
  void end_requested() override { std::_Exit(81); }
  void woken() override {
    if (worker_started) {
      ++late;
      return;
    }
    ++early;
    worker_started = true;
    std::thread([wake = wake] {
      std::this_thread::sleep_for(100ms);
      wake();
    }).detach();
    g_timeout_add(
        500,
        [](gpointer data) -> gboolean {
          const auto* self = static_cast<WakeCounter*>(data);
          std::_Exit(self->early * 10 + self->late);
        },
        this);
  }
};

TEST(WindowShell, WakesBeforeRunBecomeOneWokenCallAndAWorkersWakeAnother) {
  if (!have_display()) GTEST_SKIP() << "no X display";
  EXPECT_EXIT(
      {
        std::unique_ptr<WindowShell> shell = make_shell();
        WakeCounter counter;
        counter.wake = shell->waker();
        counter.wake();
        counter.wake();
        shell->run(counter);
      },
      ::testing::ExitedWithCode(11), "");
}

struct CloseWatcher final : LoopHandler {
  void* window = nullptr;
  void close_requested() override {
    // The window stays until the handler acts.
    exit_after_pause(gtk_widget_get_visible(GTK_WIDGET(window)) ? 42 : 43);
  }
  void woken() override { gtk_window_close(GTK_WINDOW(window)); }
  void end_requested() override { std::_Exit(81); }
};

MainWindowSettings small_window() {
  MainWindowSettings settings;
  settings.title = "ZelkVoice";
  settings.client_width = 200;
  settings.client_height = 100;
  return settings;
}

TEST(WindowShell, ClosingTheWindowIsACloseRequestThatLeavesTheWindow) {
  if (!have_display()) GTEST_SKIP() << "no X display";
  EXPECT_EXIT(
      {
        std::unique_ptr<WindowShell> shell = make_shell();
        if (!shell->build_main_window(small_window())) std::_Exit(91);
        CloseWatcher watcher;
        watcher.window = shell->native_window();
        shell->waker()();
        shell->run(watcher);
      },
      ::testing::ExitedWithCode(42), "");
}

// Exit code 42: the close request reached the handler once the loop ran, and the window stayed.
struct EarlyCloseWatcher final : LoopHandler {
  void* window = nullptr;
  void close_requested() override { std::_Exit(gtk_widget_get_visible(GTK_WIDGET(window)) ? 42 : 43); }
  void woken() override {}
  void end_requested() override { std::_Exit(81); }
};

TEST(WindowShell, ACloseRequestBeforeTheLoopRunsWaitsForTheHandler) {
  if (!have_display()) GTEST_SKIP() << "no X display";
  // A child of its own from a fresh start: the message box tests opened the display in this
  // process, and reading events over a connection shared with the parent is not safe.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::unique_ptr<WindowShell> shell = make_shell();
        if (!shell->build_main_window(small_window())) std::_Exit(91);
        EarlyCloseWatcher watcher;
        watcher.window = shell->native_window();
        gtk_window_close(GTK_WINDOW(watcher.window));
        // The delete event arrives now, while there is no handler yet.
        while (gtk_events_pending()) gtk_main_iteration();
        g_timeout_add(
            2000, [](gpointer) -> gboolean { std::_Exit(44); }, nullptr);
        shell->run(watcher);
      },
      ::testing::ExitedWithCode(42), "");
}

// SIGUSR2, which the uninstall sends, is a close request like the close button's, whether it comes
// before the loop runs or while it runs. Exit code 42: the handler had it, and the window stayed.
struct TermWatcher final : LoopHandler {
  void* window = nullptr;
  void close_requested() override { std::_Exit(gtk_widget_get_visible(GTK_WIDGET(window)) ? 42 : 43); }
  void woken() override { std::raise(SIGUSR2); }
  void end_requested() override { std::_Exit(44); }
};

TEST(WindowShell, TheUninstallsSignalIsACloseRequest) {
  if (!have_display()) GTEST_SKIP() << "no X display";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool before_run : {true, false}) {
    EXPECT_EXIT(
        {
          std::unique_ptr<WindowShell> shell = make_shell();
          if (!shell->build_main_window(small_window())) std::_Exit(91);
          TermWatcher watcher;
          watcher.window = shell->native_window();
          if (before_run) {
            std::raise(SIGUSR2);
          } else {
            shell->waker()();
          }
          shell->run(watcher);
        },
        ::testing::ExitedWithCode(42), "")
        << (before_run ? "before the loop runs" : "while it runs");
  }
}

// Exit code 60: the end request reached the handler; the signal's default would end the child
// with the signal instead.
struct EndWatcher final : LoopHandler {
  int signal = 0;
  bool raise_in_loop = false;
  void close_requested() override { std::_Exit(61); }
  void woken() override {
    if (raise_in_loop) std::raise(signal);
  }
  void end_requested() override { std::_Exit(60); }
};

TEST(WindowShell, TerminationSignalsBecomeEndRequestsWhetherTheLoopRunsOrNotYet) {
  if (!have_display()) GTEST_SKIP() << "no X display";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const bool in_loop : {true, false}) {
      EXPECT_EXIT(
          {
            std::unique_ptr<WindowShell> shell = make_shell();
            EndWatcher watcher;
            watcher.signal = signal;
            watcher.raise_in_loop = in_loop;
            if (in_loop) {
              shell->waker()();
            } else {
              std::raise(signal);
              while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
            }
            g_timeout_add(
                5000, [](gpointer) -> gboolean { std::_Exit(62); }, nullptr);
            shell->run(watcher);
          },
          ::testing::ExitedWithCode(60), "")
          << "signal " << signal << (in_loop ? " in the loop" : " before it");
    }
  }
}

}  // namespace
}  // namespace zelk::platform
