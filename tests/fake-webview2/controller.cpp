/*
 * Plays the host-facing controller of a fake WebView2: the methods set here log the call, then
 * read or store a plain field, with no real window or browser behind them. When an events file is
 * configured, a UI timer and a folder watch both lead to poll_events, which feeds the file's lines
 * one by one to play_event_line for the web view. The watch callback touches just the atomic
 * poke_pending_ and the timer. Close, the end of the browser process and the destructor all stop
 * the playback through stop_events, and the closed flag ends a loop that is already running.
 */
#include "controller.h"

#include "call_log.h"
#include "event_player.h"
#include "json.h"

namespace fake_webview2 {

// A change notification plays a line at once; the poll is for a file system that gives none.
constexpr UINT events_poll_milliseconds = 250;

// The parameter process is moved into the member of the same name, so the body must say
// this->process: the bare name means the emptied parameter.
Controller::Controller(HWND parent, std::shared_ptr<BrowserProcess> process)
    : parent(parent), process(std::move(process)) {
  WebView* view = WebView::self(web_view.get());
  view->process = this->process;
  // The web view has its own entry, keyed by its own pointer, because a host that took a reference
  // through get_CoreWebView2 can hold it longer than the controller lives. closed is set before
  // close() so that code reached from close() already sees the view as closed.
  this->process->add(view, [view] {
    view->closed = true;
    view->close();
  });
  this->process->add(this, [this] { close_for_exit(); });
  const std::wstring path = environment_value(L"ZELK_FAKE_WEBVIEW2_EVENTS");
  // Without a path the controller plays nothing: events_ and watch_ stay null and timer_ keeps its
  // default value, which stop_events then passes on as it is.
  if (path.empty()) return;
  events_ = std::make_unique<EventsFile>(path);
  // The timer must exist before the watch, whose callback captures a copy of it. The copy also
  // spares that callback from reading timer_ while stop_events resets it.
  timer_ = start_ui_timer(events_poll_milliseconds, [this] { poll_events(); });
  // Posts one poke at a time: the log written beside the events file changes the folder too.
  watch_ = std::make_unique<FolderWatch>(folder_of(path), [this, timer = timer_] {
    // exchange returns the old value, so of three changes before the next poll the first gets
    // false and pokes the timer, and the other two get true and do nothing.
    if (!poke_pending_.exchange(true)) poke_ui_timer(timer);
  });
}

// The entry in the process and the timer and watch callbacks all hold a raw this, so they have to
// go before the members do. The process itself may live on, shared with the environment and other
// controllers.
Controller::~Controller() {
  process->remove(this);
  stop_events();
}

// The watch goes first because its callback pokes the timer. This can run twice, for example from
// Close and then from the destructor; the second time watch_ is null and timer_ is back at its
// default.
void Controller::stop_events() {
  watch_.reset();
  stop_ui_timer(timer_);
  timer_ = {};
}

// closed is set first: if the process ends while poll_events plays a line, its loop stops before
// reading another. The web view is closed by its own entry in the process.
void Controller::close_for_exit() {
  closed = true;
  stop_events();
  close();
}

void Controller::poll_events() {
  // Cleared before any line is read, so a change that arrives during playback can post a new poke.
  // Cleared at the end, that change could be swallowed and its line would wait for the timer.
  poke_pending_ = false;
  // A handler that pumps messages (a modal loop) must not start the next event inside this one.
  if (playing_ || !events_) return;
  // A nested poll that returned above delays its lines but does not drop them: the outer loop goes
  // on asking for lines until there are none or the controller is closed.
  playing_ = true;
  // A handler may release the host's last reference to the controller. Without this one, the loop
  // test and the reset of playing_ would touch a destroyed object.
  const Ref<ICoreWebView2Controller4> keep_alive(com());
  // The lines after an ended browser process wait for the next web view's controller.
  while (!closed) {
    // Lines are taken singly, after the test of closed, so none is read ahead and then left
    // unplayed when an event closes the controller.
    const std::optional<std::string> line = events_->next_line();
    if (!line) break;
    play_event_line(*WebView::self(web_view.get()), *line);
  }
  playing_ = false;
}

namespace {

// The order is alpha, red, green, blue: opaque red (A 255, R 255, G 0, B 0) becomes [255,255,0,0].
// The byte fields are widened so that they are written as numbers.
std::string json_color(const COREWEBVIEW2_COLOR& color) {
  return json_array({json_number(static_cast<long long>(color.A)), json_number(static_cast<long long>(color.R)),
                     json_number(static_cast<long long>(color.G)), json_number(static_cast<long long>(color.B))});
}

}  // namespace

// One name fills both slots of an event: GotFocus sets add_GotFocus and remove_GotFocus, with
// "GotFocus" as the template argument. A misspelt name does not compile, since the table has no
// such slot.
#define FAKE_WEBVIEW2_EVENT(Name)                             \
  table.add_##Name = &add_handler<Controller, #Name>; \
  table.remove_##Name = &remove_handler<Controller, #Name>

// The lambdas capture nothing, as they must to become plain function pointers in the table, so
// each one that needs state finds its object through self(This).
void Controller::implement(ICoreWebView2Controller4Vtbl& table) {
  FAKE_WEBVIEW2_EVENT(ZoomFactorChanged);
  FAKE_WEBVIEW2_EVENT(MoveFocusRequested);
  FAKE_WEBVIEW2_EVENT(GotFocus);
  FAKE_WEBVIEW2_EVENT(LostFocus);
  FAKE_WEBVIEW2_EVENT(AcceleratorKeyPressed);
  FAKE_WEBVIEW2_EVENT(RasterizationScaleChanged);

  table.get_IsVisible = [](ICoreWebView2Controller4* This, BOOL* visible) -> HRESULT {
    log_call(Names::interface_name, "get_IsVisible");
    return set_out(visible, self(This)->visible);
  };
  table.put_IsVisible = [](ICoreWebView2Controller4* This, BOOL visible) -> HRESULT {
    log_call(Names::interface_name, "put_IsVisible", {json_bool(visible)});
    // Any nonzero BOOL is stored as TRUE, so a put of 2 reads back as 1. The other BOOL setters do
    // the same.
    self(This)->visible = visible ? TRUE : FALSE;
    return S_OK;
  };
  table.get_Bounds = [](ICoreWebView2Controller4* This, RECT* bounds) -> HRESULT {
    log_call(Names::interface_name, "get_Bounds");
    return set_out(bounds, self(This)->bounds);
  };
  table.put_Bounds = [](ICoreWebView2Controller4* This, RECT bounds) -> HRESULT {
    log_call(Names::interface_name, "put_Bounds", {json_rect(bounds)});
    self(This)->bounds = bounds;
    return S_OK;
  };
  table.get_ZoomFactor = [](ICoreWebView2Controller4* This, double* zoom) -> HRESULT {
    log_call(Names::interface_name, "get_ZoomFactor");
    return set_out(zoom, self(This)->zoom);
  };
  table.put_ZoomFactor = [](ICoreWebView2Controller4* This, double zoom) -> HRESULT {
    log_call(Names::interface_name, "put_ZoomFactor", {json_number(zoom)});
    // Written as a negation so that NaN is refused along with zero and negative values; a test for
    // zoom <= 0 would let NaN through.
    if (!(zoom > 0)) return E_INVALIDARG;
    // Setters only store: no ZoomFactorChanged is raised here, nor RasterizationScaleChanged by
    // put_RasterizationScale.
    self(This)->zoom = zoom;
    return S_OK;
  };
  table.SetBoundsAndZoomFactor = [](ICoreWebView2Controller4* This, RECT bounds, double zoom) -> HRESULT {
    log_call(Names::interface_name, "SetBoundsAndZoomFactor", {json_rect(bounds), json_number(zoom)});
    // Checked before either field is written, so a refused zoom leaves the bounds unchanged too.
    if (!(zoom > 0)) return E_INVALIDARG;
    self(This)->bounds = bounds;
    self(This)->zoom = zoom;
    return S_OK;
  };
  table.MoveFocus = [](ICoreWebView2Controller4*, COREWEBVIEW2_MOVE_FOCUS_REASON reason) -> HRESULT {
    log_call(Names::interface_name, "MoveFocus", {json_number(static_cast<long long>(reason))});
    return S_OK;
  };
  table.get_ParentWindow = [](ICoreWebView2Controller4* This, HWND* parent) -> HRESULT {
    log_call(Names::interface_name, "get_ParentWindow");
    return set_out(parent, self(This)->parent);
  };
  table.put_ParentWindow = [](ICoreWebView2Controller4* This, HWND parent) -> HRESULT {
    // A window handle is a pointer type, so it goes through INT_PTR to become a number for the
    // log.
    log_call(Names::interface_name, "put_ParentWindow",
             {json_number(static_cast<long long>(reinterpret_cast<INT_PTR>(parent)))});
    self(This)->parent = parent;
    return S_OK;
  };
  table.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller4*) -> HRESULT {
    log_call(Names::interface_name, "NotifyParentWindowPositionChanged");
    return S_OK;
  };
  table.Close = [](ICoreWebView2Controller4* This) -> HRESULT {
    log_call(Names::interface_name, "Close");
    // Set before the playback stops, so a handler that calls Close from within an event also ends
    // the loop in poll_events after that event.
    self(This)->closed = true;
    self(This)->stop_events();
    return S_OK;
  };
  table.get_CoreWebView2 = [](ICoreWebView2Controller4* This, ICoreWebView2** web_view) -> HRESULT {
    log_call(Names::interface_name, "get_CoreWebView2");
    // The null test comes before the closed test because the closed branch writes through the
    // pointer as well.
    if (web_view == nullptr) return E_POINTER;
    if (self(This)->closed) {
      // Like the engine: a closed controller has no web view any more.
      *web_view = nullptr;
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    ICoreWebView2_27* held = self(This)->web_view.get();
    // The caller receives a reference of its own and must release it. The same pointer serves as
    // ICoreWebView2 because the table of the later interface begins with the slots of the first.
    held->lpVtbl->AddRef(held);
    *web_view = reinterpret_cast<ICoreWebView2*>(held);
    return S_OK;
  };
  table.get_DefaultBackgroundColor = [](ICoreWebView2Controller4* This, COREWEBVIEW2_COLOR* color) -> HRESULT {
    log_call(Names::interface_name, "get_DefaultBackgroundColor");
    return set_out(color, self(This)->background);
  };
  table.put_DefaultBackgroundColor = [](ICoreWebView2Controller4* This, COREWEBVIEW2_COLOR color) -> HRESULT {
    log_call(Names::interface_name, "put_DefaultBackgroundColor", {json_color(color)});
    self(This)->background = color;
    return S_OK;
  };
  table.get_RasterizationScale = [](ICoreWebView2Controller4* This, double* scale) -> HRESULT {
    log_call(Names::interface_name, "get_RasterizationScale");
    return set_out(scale, self(This)->rasterization_scale);
  };
  table.put_RasterizationScale = [](ICoreWebView2Controller4* This, double scale) -> HRESULT {
    log_call(Names::interface_name, "put_RasterizationScale", {json_number(scale)});
    self(This)->rasterization_scale = scale;
    return S_OK;
  };
  table.get_ShouldDetectMonitorScaleChanges = [](ICoreWebView2Controller4* This, BOOL* detects) -> HRESULT {
    log_call(Names::interface_name, "get_ShouldDetectMonitorScaleChanges");
    return set_out(detects, self(This)->detects_scale_changes);
  };
  table.put_ShouldDetectMonitorScaleChanges = [](ICoreWebView2Controller4* This, BOOL detects) -> HRESULT {
    log_call(Names::interface_name, "put_ShouldDetectMonitorScaleChanges", {json_bool(detects)});
    self(This)->detects_scale_changes = detects ? TRUE : FALSE;
    return S_OK;
  };
  table.get_BoundsMode = [](ICoreWebView2Controller4* This, COREWEBVIEW2_BOUNDS_MODE* mode) -> HRESULT {
    log_call(Names::interface_name, "get_BoundsMode");
    return set_out(mode, self(This)->bounds_mode);
  };
  table.put_BoundsMode = [](ICoreWebView2Controller4* This, COREWEBVIEW2_BOUNDS_MODE mode) -> HRESULT {
    log_call(Names::interface_name, "put_BoundsMode", {json_number(static_cast<long long>(mode))});
    self(This)->bounds_mode = mode;
    return S_OK;
  };
  table.get_AllowExternalDrop = [](ICoreWebView2Controller4* This, BOOL* allows) -> HRESULT {
    log_call(Names::interface_name, "get_AllowExternalDrop");
    return set_out(allows, self(This)->allows_external_drop);
  };
  table.put_AllowExternalDrop = [](ICoreWebView2Controller4* This, BOOL allows) -> HRESULT {
    log_call(Names::interface_name, "put_AllowExternalDrop", {json_bool(allows)});
    self(This)->allows_external_drop = allows ? TRUE : FALSE;
    return S_OK;
  };
}

#undef FAKE_WEBVIEW2_EVENT

}  // namespace fake_webview2
