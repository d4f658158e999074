/*
 * Defines the icon's pixel array from a byte list included at compile time.
 */
#include "assets/window_icon.h"

namespace zelk {

// Too many bytes in the list fail to compile; too few are silently filled up with zeros.
const unsigned char window_icon_rgba[window_icon_bytes] = {
#include "assets/window_icon_rgba.inc"
};

}  // namespace zelk
