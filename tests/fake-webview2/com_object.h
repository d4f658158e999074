// COM objects on C vtables: IUnknown and reference counting once, and a vtable that starts with
// every slot a stub which logs its method and returns E_NOTIMPL; each object then assigns the
// methods it implements by name, so the compiler checks their types.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "call_log.h"
#include "sdk.h"

namespace fake_webview2 {

// Names: a struct with `interface_name` (the interface without its version digits) and `methods`
// (the generated method names of the vtable, in slot order).
template <typename Names, size_t Slot>
HRESULT STDMETHODCALLTYPE unimplemented_slot(void*) {
  log_unimplemented(Names::interface_name, Names::methods[Slot]);
  return E_NOTIMPL;
}

// A slot of an object whose browser process has ended: every call fails as the engine's do then.
template <typename Names, size_t Slot>
HRESULT STDMETHODCALLTYPE closed_slot(void*) {
  log_closed(Names::interface_name, Names::methods[Slot]);
  return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
}

template <typename Vtbl, typename Names, size_t... Slots>
Vtbl stubbed_vtable(std::index_sequence<Slots...>) {
  static_assert(sizeof(Vtbl) == sizeof(void*) * std::size(Names::methods), "vtable and method names disagree");
  Vtbl table;
  // On x64 there is one calling convention and the caller cleans the stack, so a stub that
  // takes only `This` may stand in any slot.
  using Stub = HRESULT(STDMETHODCALLTYPE*)(void*);
  const Stub stubs[] = {&unimplemented_slot<Names, Slots>...};
  std::memcpy(&table, stubs, sizeof table);
  return table;
}

template <typename Vtbl, typename Names, size_t... Slots>
Vtbl closed_vtable(std::index_sequence<Slots...>) {
  Vtbl table;
  using Stub = HRESULT(STDMETHODCALLTYPE*)(void*);
  const Stub stubs[] = {&closed_slot<Names, Slots>...};
  std::memcpy(&table, stubs, sizeof table);
  return table;
}

template <typename Self, typename Iface, typename Vtbl, typename NamesT>
class ComObject : public Iface {
 public:
  using Names = NamesT;
  ComObject() { this->lpVtbl = &vtable(); }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  Iface* com() { return this; }
  static Self* self(Iface* iface) { return static_cast<Self*>(iface); }

  void release() { release(this); }

  // From now on every call but IUnknown's fails with ERROR_INVALID_STATE (and is logged so): the
  // object's browser process has ended.
  void close() { this->lpVtbl = &closed_table(); }

  // Not const: the SDK header declares lpVtbl without const in C++.
  static Vtbl& vtable() {
    static Vtbl table = [] {
      Vtbl made = stubbed_vtable<Vtbl, NamesT>(std::make_index_sequence<std::size(NamesT::methods)>{});
      made.QueryInterface = &query_interface;
      made.AddRef = &add_ref;
      made.Release = &release;
      Self::implement(made);
      return made;
    }();
    return table;
  }

 private:
  static Vtbl& closed_table() {
    static Vtbl table = [] {
      Vtbl made = closed_vtable<Vtbl, NamesT>(std::make_index_sequence<std::size(NamesT::methods)>{});
      made.QueryInterface = &query_interface;
      made.AddRef = &add_ref;
      made.Release = &release;
      return made;
    }();
    return table;
  }

  static HRESULT STDMETHODCALLTYPE query_interface(Iface* This, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    // An object may stand for an older runtime that lacks some of its interfaces.
    if constexpr (requires { Self::refuses(iid); }) {
      if (Self::refuses(iid)) {
        *object = nullptr;
        return E_NOINTERFACE;
      }
    }
    for (const IID* answered : Self::interface_ids) {
      if (IsEqualIID(iid, *answered)) {
        *object = This;
        add_ref(This);
        return S_OK;
      }
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE add_ref(Iface* This) { return self(This)->refs_.fetch_add(1) + 1; }
  static ULONG STDMETHODCALLTYPE release(Iface* This) {
    const ULONG left = self(This)->refs_.fetch_sub(1) - 1;
    if (left == 0) delete self(This);
    return left;
  }

  std::atomic<ULONG> refs_{1};
};

// Holds one reference to a C-vtable interface pointer (the host's handlers, our own objects).
template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* held) : held_(held) {
    if (held_ != nullptr) held_->lpVtbl->AddRef(held_);
  }
  static Ref adopt(T* held) {
    Ref ref;
    ref.held_ = held;
    return ref;
  }
  Ref(const Ref& other) : Ref(other.held_) {}
  Ref(Ref&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
  Ref& operator=(Ref other) {
    std::swap(held_, other.held_);
    return *this;
  }
  ~Ref() {
    if (held_ != nullptr) held_->lpVtbl->Release(held_);
  }
  T* get() const { return held_; }
  T* operator->() const { return held_; }
  explicit operator bool() const { return held_ != nullptr; }

 private:
  T* held_ = nullptr;
};

// A name as a template argument: one stub function per event or setting, typed by its slot.
template <size_t N>
struct FixedName {
  constexpr FixedName(const char (&name)[N]) { std::copy_n(name, N, text); }
  char text[N];
};

// A copy of a text for an out-parameter, freed by the caller with CoTaskMemFree.
LPWSTR task_string(const std::wstring& text);

// Fills an out-parameter, or answers E_POINTER for a missing one.
template <typename T, typename V>
HRESULT set_out(T* out, V value) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

inline HRESULT set_out_string(LPWSTR* out, const std::wstring& text) {
  if (out == nullptr) return E_POINTER;
  *out = task_string(text);
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace fake_webview2
