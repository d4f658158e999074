// The event handlers a host registered on one object, and the add_/remove_ methods that fill it:
// every add_ logs its handler as null and returns a token, every remove_ logs no arguments.
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "com_object.h"
#include "json.h"

namespace fake_webview2 {

class EventHandlers {
 public:
  INT64 add(const std::string& event, IUnknown* handler) {
    const std::lock_guard<std::mutex> guard(lock_);
    const INT64 token = next_token_++;
    handlers_[event].emplace_back(token, Ref<IUnknown>(handler));
    return token;
  }
  void remove(const std::string& event, INT64 token) {
    const std::lock_guard<std::mutex> guard(lock_);
    auto& list = handlers_[event];
    std::erase_if(list, [token](const auto& entry) { return entry.first == token; });
  }
  // A copy, so a handler may add or remove handlers while it runs.
  template <typename Handler>
  std::vector<Ref<Handler>> of(const std::string& event) {
    const std::lock_guard<std::mutex> guard(lock_);
    std::vector<Ref<Handler>> copies;
    for (const auto& entry : handlers_[event]) copies.emplace_back(reinterpret_cast<Handler*>(entry.second.get()));
    return copies;
  }

 private:
  std::mutex lock_;
  std::map<std::string, std::vector<std::pair<INT64, Ref<IUnknown>>>> handlers_;
  INT64 next_token_ = 1;
};

// Self has `handlers` (an EventHandlers) and `self()`, and Self::Names its logged name.
template <typename Self, FixedName Event, typename Iface, typename Handler>
HRESULT STDMETHODCALLTYPE add_handler(Iface* This, Handler* handler, EventRegistrationToken* token) {
  log_call(Self::Names::interface_name, (std::string("add_") + Event.text).c_str(), {json_null});
  if (handler == nullptr || token == nullptr) return E_POINTER;
  token->value = Self::self(This)->handlers.add(Event.text, reinterpret_cast<IUnknown*>(handler));
  return S_OK;
}

template <typename Self, FixedName Event, typename Iface>
HRESULT STDMETHODCALLTYPE remove_handler(Iface* This, EventRegistrationToken token) {
  log_call(Self::Names::interface_name, (std::string("remove_") + Event.text).c_str());
  Self::self(This)->handlers.remove(Event.text, token.value);
  return S_OK;
}

}  // namespace fake_webview2
