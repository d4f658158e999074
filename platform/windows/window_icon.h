#pragma once
// A window icon made from raw pixels.
#include <windows.h>

namespace zelk::platform {

// `size` x `size` pixels, RGBA, rows from the top, to an icon with colour bits and a mask derived
// from alpha (transparent where alpha is below half). Null when GDI refuses; the caller owns it
// (DestroyIcon).
HICON icon_from_rgba(const unsigned char* rgba, int size);

}  // namespace zelk::platform
