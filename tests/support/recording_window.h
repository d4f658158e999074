#pragma once
// A web view and main window that record every call in one log, so the order across both shows.
#include <string>
#include <vector>

#include "platform/web_view.h"
#include "platform/window_shell.h"

namespace zelk::testing {

struct RecordingWindow : platform::WebView, platform::MainWindow {
  std::vector<std::string> log;
  platform::WindowState window{true, false};

  void evaluate_script(const std::string& script) override { log.push_back("eval " + script); }
  void load_url(const std::string& url) override { log.push_back("load " + url); }
  void show_local_page(const std::string&) override { log.push_back("local page"); }
  void set_visible(bool visible) override {
    window.visible = visible;
    log.push_back(visible ? "show" : "hide");
  }
  void set_minimised(bool minimised) override {
    window.minimised = minimised;
    log.push_back(minimised ? "minimise" : "restore");
  }
  platform::WindowState state() const override { return window; }
  void bring_to_foreground() override { log.push_back("foreground"); }
};

}  // namespace zelk::testing
