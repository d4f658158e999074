#pragma once
// The main window's icon: 64 x 64 pixels, 4 bytes a pixel (red, green, blue, alpha), rows from the
// top, every pixel opaque. Made by assets/make-icons.sh.
#include <cstddef>

namespace zelk {

inline constexpr int window_icon_size = 64;
inline constexpr std::size_t window_icon_bytes = window_icon_size * window_icon_size * 4;
extern const unsigned char window_icon_rgba[window_icon_bytes];

}  // namespace zelk
