// What a WebView2 host needs under mingw, which has no WRL: a completion or event handler made
// from a lambda, the environment options object, and a message pump that waits for a condition.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <utility>

namespace zelk::testing {

// One handler interface (Interface::Invoke(Args...)) backed by a function.
template <typename Interface, typename... Args>
class Handler final : public Interface {
 public:
  Handler(const IID& iid, std::function<HRESULT(Args...)> invoke) : iid_(iid), invoke_(std::move(invoke)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

 private:
  const IID iid_;
  std::function<HRESULT(Args...)> invoke_;
  std::atomic<ULONG> refs_{1};
};

// Owns one reference; enough of a smart pointer for a test.
template <typename T>
class Com {
 public:
  Com() = default;
  explicit Com(T* adopted) : held_(adopted) {}
  Com(const Com& other) : held_(other.held_) {
    if (held_) held_->AddRef();
  }
  Com& operator=(Com other) {
    std::swap(held_, other.held_);
    return *this;
  }
  ~Com() {
    if (held_) held_->Release();
  }
  T* get() const { return held_; }
  T* operator->() const { return held_; }
  T** put() {
    *this = Com();
    return &held_;
  }
  explicit operator bool() const { return held_ != nullptr; }
  template <typename U>
  Com<U> as(const IID& iid) const {
    Com<U> other;
    if (held_) held_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* held_ = nullptr;
};

LPWSTR co_task_copy(const std::wstring& text);

// The options a host passes to CreateCoreWebView2EnvironmentWithOptions.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions {
 public:
  EnvironmentOptions(std::wstring browser_arguments, std::wstring language)
      : arguments_(std::move(browser_arguments)), language_(std::move(language)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return copy(arguments_, value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override { return set(arguments_, value); }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return set(language_, value); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override { return copy(version_, value); }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override { return set(version_, value); }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }

 private:
  static HRESULT copy(const std::wstring& text, LPWSTR* value) {
    if (value == nullptr) return E_POINTER;
    *value = co_task_copy(text);
    return *value == nullptr ? E_OUTOFMEMORY : S_OK;
  }
  static HRESULT set(std::wstring& text, LPCWSTR value) {
    text = value == nullptr ? L"" : value;
    return S_OK;
  }
  std::wstring arguments_, language_, version_ = L"86.0.616.0";
  BOOL single_sign_on_ = FALSE;
  std::atomic<ULONG> refs_{1};
};

// Dispatches this thread's messages until `done` holds or the time is up; returns `done()`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Dispatches messages for a while, for checks that something does not happen.
void pump_for(std::chrono::milliseconds duration);

}  // namespace zelk::testing
