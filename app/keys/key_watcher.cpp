#include "app/keys/key_watcher.h"

#include <utility>

#include "app/keys/key_list.h"

namespace zelk {
namespace {

// The typing keys in ascending order, so a scan queries them in that order.
constexpr std::size_t typing_key_count = [] {
  std::size_t count = 0;
  for (int code = 0; code < 256; ++code) count += is_typing_key(static_cast<std::uint8_t>(code)) ? 1 : 0;
  return count;
}();
constexpr std::array<std::uint8_t, typing_key_count> typing_keys = [] {
  std::array<std::uint8_t, typing_key_count> keys{};
  std::size_t next = 0;
  for (int code = 0; code < 256; ++code) {
    if (is_typing_key(static_cast<std::uint8_t>(code))) keys[next++] = static_cast<std::uint8_t>(code);
  }
  return keys;
}();
static_assert(typing_key_count == 69);

constexpr std::size_t all_codes = 256;

bool is_down(std::uint16_t state) { return (state & platform::key_down_now) != 0; }

}  // namespace

KeyWatcher::KeyWatcher(platform::KeyProbe& probe, KeyWatchCalls calls)
    : probe_(probe), calls_(std::move(calls)), last_typing_(calls_.now()) {
  snapshot_.reserve(max_watched_keys);
  // One record per distinct code at most, so appending never reallocates.
  key_states_.reserve(all_codes);
  record_of_.fill(-1);
}

bool KeyWatcher::pass(KeyWatchState& state) {
  state.copy_watched_keys(snapshot_);
  const bool typing_detection = state.typing_detection_on();
  step(snapshot_, typing_detection);
  return !snapshot_.empty() || typing_detection;
}

void KeyWatcher::step(std::span<const std::uint8_t> watched_keys, bool typing_detection) {
  probe_.begin_pass();
  watched_.fill(false);
  for (std::uint8_t code : watched_keys) watched_[code] = true;

  if (typing_detection) scan_typing();
  post_owed_releases();
  forget_unwatched();
  poll(watched_keys);
}

void KeyWatcher::scan_typing() {
  bool new_press = false;
  for (std::uint8_t code : typing_keys) {
    if (watched_[code]) continue;
    const bool down = is_down(probe_.key_state(code));
    if (down && !typing_down_[code]) new_press = true;
    typing_down_[code] = down;
  }
  if (!new_press) return;
  const auto now = calls_.now();
  if (now - last_typing_ < typing_spacing) return;
  last_typing_ = now;
  calls_.send(AppEvent::Typing{});
}

void KeyWatcher::post_owed_releases() {
  for (const KeyState& record : key_states_) {
    if (record.reported == 1 && !watched_[record.key]) calls_.send(AppEvent::Key{record.key, 0, 0});
  }
}

void KeyWatcher::forget_unwatched() {
  const std::size_t removed =
      std::erase_if(key_states_, [this](const KeyState& record) { return !watched_[record.key]; });
  if (removed == 0) return;
  record_of_.fill(-1);
  for (std::size_t i = 0; i < key_states_.size(); ++i) record_of_[key_states_[i].key] = static_cast<std::int16_t>(i);
}

void KeyWatcher::poll(std::span<const std::uint8_t> watched_keys) {
  GameCache game = GameCache::not_asked;
  for (std::uint8_t code : watched_keys) {
    const std::uint16_t state = probe_.key_state(code);
    const std::uint8_t down = is_down(state) ? 1 : 0;
    if (record_of_[code] < 0) {
      // First sight: a key already held when it became watched owes nothing.
      record_of_[code] = static_cast<std::int16_t>(key_states_.size());
      key_states_.push_back(KeyState{down, code, 0});
      continue;
    }
    KeyState& record = key_states_[static_cast<std::size_t>(record_of_[code])];
    if (record.down != down) {
      record.down = down;
      if (down == 1) {
        record.reported = 1;
        calls_.send(AppEvent::Key{code, 1, game_in_foreground(game)});
      } else if (record.reported == 1) {
        record.reported = 0;
        calls_.send(AppEvent::Key{code, 0, game_in_foreground(game)});
      }
    } else if (down == 0 && (state & platform::key_pressed_since_last_query) != 0) {
      // Down and up again between two polls.
      const std::uint8_t in_game = game_in_foreground(game);
      calls_.send(AppEvent::Key{code, 1, in_game});
      calls_.send(AppEvent::Key{code, 0, in_game});
      record.reported = 0;
    }
  }
}

std::uint8_t KeyWatcher::game_in_foreground(GameCache& cache) {
  if (cache == GameCache::not_asked) {
    cache = probe_.foreground_class_name() == game_window_class ? GameCache::yes : GameCache::no;
  }
  return cache == GameCache::yes ? 1 : 0;
}

}  // namespace zelk
