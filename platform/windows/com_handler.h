#pragma once
// COM without a framework (mingw has no WRL): an owning interface pointer, one base that counts
// references for the objects we hand to COM, and one template that turns a callable into any
// WebView2 completion or event handler. The IID_... constants are passed explicitly.
#include <windows.h>

#include <atomic>
#include <utility>

namespace zelk::platform {

// Owns one reference to a COM interface.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller already holds (a new object, an out-parameter).
  static ComPtr adopt(T* held) {
    ComPtr pointer;
    pointer.held_ = held;
    return pointer;
  }
  // Adds a reference of its own (an argument COM lends for the length of a call).
  static ComPtr retain(T* lent) {
    if (lent != nullptr) lent->AddRef();
    return adopt(lent);
  }
  ComPtr(const ComPtr& other) : held_(other.held_) {
    if (held_ != nullptr) held_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(held_, other.held_);
    return *this;
  }
  ~ComPtr() {
    if (held_ != nullptr) held_->Release();
  }

  T* get() const { return held_; }
  T* operator->() const { return held_; }
  explicit operator bool() const { return held_ != nullptr; }
  // For an out-parameter: drops what it held and receives the new reference.
  T** put() {
    *this = ComPtr();
    return &held_;
  }
  // The same object through another of its interfaces; empty when it does not offer `iid`.
  template <typename U>
  ComPtr<U> query(const IID& iid) const {
    ComPtr<U> other;
    if (held_ != nullptr && FAILED(held_->QueryInterface(iid, reinterpret_cast<void**>(other.put())))) other = {};
    return other;
  }

 private:
  T* held_ = nullptr;
};

// IUnknown for an object of ours that offers one interface. Derived is the final class; it starts
// with one reference, which the creator adopts.
template <typename Derived, typename Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const IID& iid) : iid_(iid) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, iid_)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return references_.fetch_add(1) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 private:
  const IID iid_;
  // Atomic: WebView2 may release a handler from one of its own threads.
  std::atomic<ULONG> references_{1};
};

namespace com_detail {

template <typename Method>
struct HandlerFor;

// Every WebView2 handler interface has one method, Invoke, whose arguments the callable takes.
template <typename Interface, typename... Args>
struct HandlerFor<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  template <typename Function>
  class Handler final : public ComObject<Handler<Function>, Interface> {
   public:
    Handler(const IID& iid, Function function)
        : ComObject<Handler<Function>, Interface>(iid), function_(std::move(function)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

   private:
    Function function_;
  };
};

}  // namespace com_detail

// A handler for `Interface` (its IID_... constant as `iid`) that calls `function` with Invoke's
// arguments and returns its HRESULT.
template <typename Interface, typename Function>
ComPtr<Interface> make_handler(const IID& iid, Function function) {
  using Handler = typename com_detail::HandlerFor<decltype(&Interface::Invoke)>::template Handler<Function>;
  return ComPtr<Interface>::adopt(new Handler(iid, std::move(function)));
}

}  // namespace zelk::platform
