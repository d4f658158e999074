#include "platform/window_shell.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <vector>

#include "platform/process.h"
#include "platform/window_geometry.h"

namespace zelk::platform {
namespace {

// Showing and restoring reach the screen only when the X server (or the window manager) has mapped
// the window, some time after the call. The state read back is the one asked for, as on Windows,
// and a request for the foreground waits until the window can take the focus.
class GtkMainWindow final : public MainWindow {
 public:
  explicit GtkMainWindow(GtkWindow* window) : window_(window) {
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
    g_signal_connect(window_, "unmap-event", G_CALLBACK(on_unmap), this);
  }

  void set_visible(bool visible) override {
    if (visible) {
      gtk_widget_show(GTK_WIDGET(window_));
    } else {
      gtk_widget_hide(GTK_WIDGET(window_));
    }
  }
  void set_minimised(bool minimised) override {
    minimised_ = minimised;
    if (minimised) {
      gtk_window_iconify(window_);
    } else {
      gtk_window_deiconify(window_);
    }
  }
  WindowState state() const override { return {gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE, minimised_}; }
  void bring_to_foreground() override {
    if (viewable()) {
      present();
    } else {
      focus_pending_ = true;
    }
  }

 private:
  bool viewable() const { return mapped_ && !iconified_; }

  void present() {
    // Window managers refuse focus to a request without a recent timestamp; the server's own
    // current time is as recent as it gets.
    guint32 time = GDK_CURRENT_TIME;
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
    gtk_window_present_with_time(window_, time);
  }

  void settle() {
    if (focus_pending_ && viewable()) {
      focus_pending_ = false;
      present();
    }
  }

  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
      self->iconified_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
      self->minimised_ = self->iconified_;  // the user may minimise and restore through the window manager
      self->settle();
    }
    return FALSE;
  }
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    self->mapped_ = true;
    self->settle();
    return FALSE;
  }
  static gboolean on_unmap(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkMainWindow*>(data)->mapped_ = false;
    return FALSE;
  }

  GtkWindow* window_;
  bool minimised_ = false;
  bool iconified_ = false;
  bool mapped_ = false;
  bool focus_pending_ = false;
};

GdkMonitor* monitor_for(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window != nullptr) return gdk_display_get_monitor_at_window(display, gdk_window);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  return primary != nullptr ? primary : gdk_display_get_monitor(display, 0);
}

ScreenRect work_area_of(GtkWindow* window) {
  GdkMonitor* monitor = monitor_for(window);
  if (monitor == nullptr) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.x + area.width, area.y + area.height};
}

// A screen too small for the initial client area gets a window that fits its work area (the
// minimum still holds). Before the window is shown its frame and place are not known; once it is
// mapped the window manager's frame counts too, and a window partly outside is moved in.
class WorkAreaFit {
 public:
  WorkAreaFit(GtkWindow* window, const MainWindowSettings& settings)
      : window_(window), minimum_width_(settings.minimum_width), minimum_height_(settings.minimum_height) {
    int width = settings.client_width;
    int height = settings.client_height;
    const ScreenRect work_area = work_area_of(window_);
    if (work_area.width() > 0) {
      const ScreenRect fitted =
          fit_to_work_area({work_area.left, work_area.top, work_area.left + width, work_area.top + height}, work_area,
                           minimum_width_, minimum_height_);
      width = fitted.width();
      height = fitted.height();
    }
    gtk_window_set_default_size(window_, width, height);
    g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
  }

 private:
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<WorkAreaFit*>(data);
    g_signal_handlers_disconnect_by_func(self->window_, reinterpret_cast<gpointer>(on_map), self);
    self->refit_with_frame();
    return FALSE;
  }

  void refit_with_frame() {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    const ScreenRect work_area = work_area_of(window_);
    if (gdk_window == nullptr || work_area.width() <= 0) return;
    GdkRectangle outer{};
    gdk_window_get_frame_extents(gdk_window, &outer);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window_, &width, &height);
    const int frame_width = std::max(0, outer.width - width);
    const int frame_height = std::max(0, outer.height - height);
    const ScreenRect window{outer.x, outer.y, outer.x + outer.width, outer.y + outer.height};
    const ScreenRect fitted =
        fit_to_work_area(window, work_area, minimum_width_ + frame_width, minimum_height_ + frame_height);
    if (fitted == window) return;
    gtk_window_move(window_, fitted.left, fitted.top);
    gtk_window_resize(window_, fitted.width() - frame_width, fitted.height() - frame_height);
  }

  GtkWindow* window_;
  int minimum_width_;
  int minimum_height_;
};

}  // namespace

// Set by the waker on any thread, cleared on the UI thread just before the handler runs; shared so
// that a waker outliving the shell stays harmless.
struct WakeFlag {
  std::atomic<bool> woken{false};
};

struct WindowShell::Impl {
  // A GSource that is ready while the waker fired and the handler has not yet been told.
  struct WakeSource {
    GSource base;
    Impl* impl;
  };

  std::shared_ptr<WakeFlag> wake = std::make_shared<WakeFlag>();
  GtkWindow* window = nullptr;
  std::unique_ptr<GtkMainWindow> window_ops;
  std::unique_ptr<WorkAreaFit> fit;
  LoopHandler* handler = nullptr;
  // A close request before the loop runs waits for the handler; so does an end request.
  bool close_pending = false;
  bool end_pending = false;
  std::vector<guint> signal_sources;

  ~Impl() {
    for (const guint source : signal_sources) g_source_remove(source);
  }

  static bool woken(GSource* source) {
    return reinterpret_cast<WakeSource*>(source)->impl->wake->woken.load(std::memory_order_acquire);
  }
  static gboolean prepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return woken(source);
  }
  static gboolean check(GSource* source) { return woken(source); }
  static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
    Impl* impl = reinterpret_cast<WakeSource*>(source)->impl;
    // Cleared first: a wake during the handler's run leads to one more call.
    impl->wake->woken.store(false, std::memory_order_release);
    impl->handler->woken();
    return G_SOURCE_CONTINUE;
  }

  void request_close() {
    if (handler != nullptr) {
      handler->close_requested();
    } else {
      close_pending = true;
    }
  }
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Impl*>(data)->request_close();
    return TRUE;  // the window stays; the handler hides it and ends the process later
  }
  // The uninstall's close request (SIGUSR2): like the close button, so the page says goodbye.
  static gboolean on_close_signal(gpointer data) {
    static_cast<Impl*>(data)->request_close();
    return G_SOURCE_CONTINUE;
  }

  // Runs in the main loop, not in the signal handler, so the handler may do anything.
  static gboolean on_end_signal(gpointer data) {
    Impl* impl = static_cast<Impl*>(data);
    if (impl->handler != nullptr) {
      impl->handler->end_requested();
    } else {
      impl->end_pending = true;
    }
    return G_SOURCE_CONTINUE;
  }
};

std::unique_ptr<WindowShell> WindowShell::create() {
  // The key watcher polls X11, and focus timestamps come from the X server.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  auto impl = std::make_unique<Impl>();
  // Their default would end the process with the signal's status and leave the loop unfinished.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    impl->signal_sources.push_back(g_unix_signal_add(signal, Impl::on_end_signal, impl.get()));
  }
  // SIGUSR2 is the uninstall's request to close; it needs no display and reaches only the user's
  // own processes (SIGUSR1 belongs to JavaScriptCore's collector).
  impl->signal_sources.push_back(g_unix_signal_add(SIGUSR2, Impl::on_close_signal, impl.get()));
  return std::unique_ptr<WindowShell>(new WindowShell(std::move(impl)));
}

WindowShell::WindowShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WindowShell::~WindowShell() = default;

Waker WindowShell::waker() const {
  return [wake = impl_->wake] {
    wake->woken.store(true, std::memory_order_release);
    g_main_context_wakeup(g_main_context_default());
  };
}

bool WindowShell::build_main_window(const MainWindowSettings& settings) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (widget == nullptr) return false;
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, settings.title.c_str());
  // GTK keeps the content at least this large and tells the window manager so.
  gtk_widget_set_size_request(widget, settings.minimum_width, settings.minimum_height);
  if (settings.icon_rgba != nullptr && settings.icon_size > 0) {
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(settings.icon_rgba, GDK_COLORSPACE_RGB, TRUE, 8, settings.icon_size,
                                               settings.icon_size, settings.icon_size * 4, nullptr, nullptr);
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }
  g_signal_connect(widget, "delete-event", G_CALLBACK(Impl::on_delete), impl_.get());
  impl_->window = window;
  impl_->window_ops = std::make_unique<GtkMainWindow>(window);
  impl_->fit = std::make_unique<WorkAreaFit>(window, settings);
  gtk_widget_show(widget);
  return true;
}

MainWindow& WindowShell::main_window() { return *impl_->window_ops; }

void* WindowShell::native_window() const { return impl_->window; }

void WindowShell::run(LoopHandler& handler) {
  impl_->handler = &handler;
  static GSourceFuncs funcs = {Impl::prepare, Impl::check, Impl::dispatch, nullptr, nullptr, nullptr};
  GSource* source = g_source_new(&funcs, sizeof(Impl::WakeSource));
  reinterpret_cast<Impl::WakeSource*>(source)->impl = impl_.get();
  g_source_attach(source, g_main_context_default());
  if (impl_->end_pending) handler.end_requested();
  if (impl_->close_pending) {
    impl_->close_pending = false;
    handler.close_requested();
  }
  gtk_main();
  // gtk_main returns only if someone quits it; the app ends through the handler alone.
  exit_process(0);
}

}  // namespace zelk::platform
