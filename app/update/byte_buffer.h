#pragma once
// A byte buffer whose growth leaves the new bytes uninitialised.
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace zelk {

// Zeroing 20 MB before the file's bytes overwrite them costs about as much as reading them.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  using value_type = T;
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using ByteBuffer = std::vector<unsigned char, UninitializedAllocator<unsigned char>>;

}  // namespace zelk
