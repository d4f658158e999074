// The event arguments the double hands to the host's handlers, and the deferral of those events
// that offer one. Each records what the handlers decided, for the outcome line of the event.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "com_object.h"
#include "names.h"

namespace fake_webview2 {

// When the outcome of an event is logged: once its handlers have returned and every deferral
// they took is complete (possibly on another thread).
class PendingOutcome {
 public:
  // Set before the handlers are called.
  void set_log(std::function<void()> log) { log_ = std::move(log); }
  void deferral_taken();
  void deferral_completed();
  void handlers_returned();

 private:
  void log_when_settled(std::unique_lock<std::mutex>& guard);
  std::mutex lock_;
  std::function<void()> log_;
  int open_deferrals_ = 0;
  bool returned_ = false;
  bool logged_ = false;
};

class Deferral : public ComObject<Deferral, ICoreWebView2Deferral, ICoreWebView2DeferralVtbl, DeferralNames> {
 public:
  static constexpr const IID* interface_ids[] = {&IID_IUnknown, &IID_ICoreWebView2Deferral};
  // `completed` holds a reference to the event arguments, which live until it is done.
  explicit Deferral(std::function<void()> completed) : completed_(std::move(completed)) {}
  static void implement(ICoreWebView2DeferralVtbl& table);

 private:
  static HRESULT STDMETHODCALLTYPE complete(ICoreWebView2Deferral* This);
  std::function<void()> completed_;
  std::atomic<bool> done_{false};
};

class NavigationStartingArgs
    : public ComObject<NavigationStartingArgs, ICoreWebView2NavigationStartingEventArgs3,
                       ICoreWebView2NavigationStartingEventArgs3Vtbl, NavigationStartingNames> {
 public:
  static constexpr const IID* interface_ids[] = {
      &IID_IUnknown, &IID_ICoreWebView2NavigationStartingEventArgs, &IID_ICoreWebView2NavigationStartingEventArgs2,
      &IID_ICoreWebView2NavigationStartingEventArgs3};
  NavigationStartingArgs(std::wstring uri, UINT64 navigation_id, BOOL user_initiated)
      : uri(std::move(uri)), navigation_id(navigation_id), user_initiated(user_initiated) {}
  static void implement(ICoreWebView2NavigationStartingEventArgs3Vtbl& table);

  const std::wstring uri;
  const UINT64 navigation_id;
  const BOOL user_initiated;
  std::atomic<BOOL> cancel{FALSE};
};

class WebMessageArgs : public ComObject<WebMessageArgs, ICoreWebView2WebMessageReceivedEventArgs2,
                                        ICoreWebView2WebMessageReceivedEventArgs2Vtbl, WebMessageNames> {
 public:
  static constexpr const IID* interface_ids[] = {&IID_IUnknown, &IID_ICoreWebView2WebMessageReceivedEventArgs,
                                                 &IID_ICoreWebView2WebMessageReceivedEventArgs2};
  // A text message has `text`; any other message only its JSON.
  WebMessageArgs(std::wstring source, std::optional<std::wstring> text, std::wstring json)
      : source(std::move(source)), text(std::move(text)), json(std::move(json)) {}
  static void implement(ICoreWebView2WebMessageReceivedEventArgs2Vtbl& table);

  const std::wstring source;
  const std::optional<std::wstring> text;
  const std::wstring json;
};

class NewWindowArgs : public ComObject<NewWindowArgs, ICoreWebView2NewWindowRequestedEventArgs3,
                                       ICoreWebView2NewWindowRequestedEventArgs3Vtbl, NewWindowNames> {
 public:
  static constexpr const IID* interface_ids[] = {
      &IID_IUnknown, &IID_ICoreWebView2NewWindowRequestedEventArgs, &IID_ICoreWebView2NewWindowRequestedEventArgs2,
      &IID_ICoreWebView2NewWindowRequestedEventArgs3};
  NewWindowArgs(std::wstring uri, BOOL user_initiated) : uri(std::move(uri)), user_initiated(user_initiated) {}
  static void implement(ICoreWebView2NewWindowRequestedEventArgs3Vtbl& table);

  const std::wstring uri;
  const BOOL user_initiated;
  std::atomic<BOOL> handled{FALSE};
  std::atomic<bool> new_window{false};
  PendingOutcome outcome;
};

class PermissionArgs : public ComObject<PermissionArgs, ICoreWebView2PermissionRequestedEventArgs3,
                                        ICoreWebView2PermissionRequestedEventArgs3Vtbl, PermissionNames> {
 public:
  static constexpr const IID* interface_ids[] = {
      &IID_IUnknown, &IID_ICoreWebView2PermissionRequestedEventArgs, &IID_ICoreWebView2PermissionRequestedEventArgs2,
      &IID_ICoreWebView2PermissionRequestedEventArgs3};
  PermissionArgs(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind) : uri(std::move(uri)), kind(kind) {}
  static void implement(ICoreWebView2PermissionRequestedEventArgs3Vtbl& table);

  const std::wstring uri;
  const COREWEBVIEW2_PERMISSION_KIND kind;
  std::atomic<COREWEBVIEW2_PERMISSION_STATE> state{COREWEBVIEW2_PERMISSION_STATE_DEFAULT};
  std::atomic<BOOL> handled{FALSE};
  std::atomic<BOOL> saves_in_profile{TRUE};
  PendingOutcome outcome;
};

class NavigationCompletedArgs
    : public ComObject<NavigationCompletedArgs, ICoreWebView2NavigationCompletedEventArgs2,
                       ICoreWebView2NavigationCompletedEventArgs2Vtbl, NavigationCompletedNames> {
 public:
  static constexpr const IID* interface_ids[] = {&IID_IUnknown, &IID_ICoreWebView2NavigationCompletedEventArgs,
                                                 &IID_ICoreWebView2NavigationCompletedEventArgs2};
  NavigationCompletedArgs(BOOL success, COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 navigation_id)
      : success(success), status(status), navigation_id(navigation_id) {}
  static void implement(ICoreWebView2NavigationCompletedEventArgs2Vtbl& table);

  const BOOL success;
  const COREWEBVIEW2_WEB_ERROR_STATUS status;
  const UINT64 navigation_id;
};

// Takes a deferral on `This` (the event arguments of type Args, with an `outcome`): the outcome is
// logged once the deferral is complete too.
template <typename Args, typename Iface>
HRESULT take_deferral(Iface* This, ICoreWebView2Deferral** deferral) {
  log_call(Args::Names::interface_name, "GetDeferral");
  if (deferral == nullptr) return E_POINTER;
  Args* args = Args::self(This);
  args->outcome.deferral_taken();
  Ref<Iface> keep_alive(This);
  *deferral = (new Deferral([args, keep_alive] { args->outcome.deferral_completed(); }))->com();
  return S_OK;
}

}  // namespace fake_webview2
