// The controller (ICoreWebView2Controller to Controller4): bounds, visibility, zoom, focus, parent
// window, and the events file it reads on its UI thread for its web view, when the file's folder
// changes and every 250 ms.
#pragma once

#include <atomic>
#include <memory>

#include "browser_process.h"
#include "com_object.h"
#include "events_file.h"
#include "handlers.h"
#include "names.h"
#include "ui_thread.h"
#include "web_view.h"

namespace fake_webview2 {

class Controller : public ComObject<Controller, ICoreWebView2Controller4, ICoreWebView2Controller4Vtbl, ControllerNames> {
 public:
  static constexpr const IID* interface_ids[] = {&IID_IUnknown, &IID_ICoreWebView2Controller,
                                                 &IID_ICoreWebView2Controller2, &IID_ICoreWebView2Controller3,
                                                 &IID_ICoreWebView2Controller4};
  Controller(HWND parent, std::shared_ptr<BrowserProcess> process);
  ~Controller();
  static void implement(ICoreWebView2Controller4Vtbl& table);

  void stop_events();
  // The browser process ended: this controller and its web view are closed.
  void close_for_exit();

  EventHandlers handlers;
  Ref<ICoreWebView2_27> web_view = Ref<ICoreWebView2_27>::adopt((new WebView)->com());
  HWND parent;
  RECT bounds{0, 0, 0, 0};
  BOOL visible = TRUE;
  double zoom = 1.0;
  COREWEBVIEW2_COLOR background{255, 255, 255, 255};
  double rasterization_scale = 1.0;
  BOOL detects_scale_changes = TRUE;
  COREWEBVIEW2_BOUNDS_MODE bounds_mode = COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS;
  BOOL allows_external_drop = TRUE;
  bool closed = false;
  const std::shared_ptr<BrowserProcess> process;

 private:
  void poll_events();
  std::unique_ptr<EventsFile> events_;
  UiTimer timer_;
  std::unique_ptr<FolderWatch> watch_;
  std::atomic<bool> poke_pending_{false};
  bool playing_ = false;
};

}  // namespace fake_webview2
