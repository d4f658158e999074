/*
 * Wraps a variant of small event structs, so that one queue can carry them all by value. Senders
 * build an event straight from an alternative; receivers test with is() before reading with as().
 */
#pragma once
// The one currency between the worker threads and the UI thread.
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zelk {

struct AppEvent {
  struct Navigate {
    std::string url;
    friend bool operator==(const Navigate&, const Navigate&) = default;
  };
  struct Key {
    std::uint8_t key = 0;
    std::uint8_t down = 0;
    std::uint8_t game = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Updated {
    std::string version;
    friend bool operator==(const Updated&, const Updated&) = default;
  };
  struct Quit {
    friend bool operator==(const Quit&, const Quit&) = default;
  };
  struct Typing {
    friend bool operator==(const Typing&, const Typing&) = default;
  };

  using Value = std::variant<Navigate, Key, Updated, Quit, Typing>;
  Value value;

  // The constraint keeps this template from catching a non-const AppEvent being copied, which must
  // go to the copy constructor.
  template <typename V, typename = std::enable_if_t<std::is_constructible_v<Value, V&&>>>
  AppEvent(V&& v) : value(std::forward<V>(v)) {}  // NOLINT: implicit on purpose

  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  // Throws std::bad_variant_access when the event holds another alternative.
  template <typename T>
  const T& as() const {
    return std::get<T>(value);
  }

  friend bool operator==(const AppEvent&, const AppEvent&) = default;
};

// Readable form for test failure messages.
std::string describe(const AppEvent& event);

}  // namespace zelk
