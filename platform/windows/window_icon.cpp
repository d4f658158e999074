/*
 * Builds a Windows icon from a square of RGBA pixels: a 32-bit colour bitmap that carries the
 * alpha, and a one-bit mask derived from it. The input must hold size * size * 4 bytes, rows from
 * the top with no padding. The caller owns the icon and releases it with DestroyIcon; the bitmaps
 * are needed only until it is made.
 */
#include "platform/windows/window_icon.h"

#include <vector>

namespace zelk::platform {
namespace {

// Rows of a monochrome bitmap are padded to 16 bits.
int mask_stride(int size) { return (size + 15) / 16 * 2; }

// 1 marks a transparent pixel in an icon's AND mask.
std::vector<unsigned char> mask_from_alpha(const unsigned char* rgba, int size) {
  // For size 20: (20 + 15) / 16 * 2 = 4 bytes a row, 80 for the mask.
  const int stride = mask_stride(size);
  std::vector<unsigned char> mask(static_cast<std::size_t>(stride) * size, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const unsigned char alpha = rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3];
      // Alpha 127 counts as transparent, 128 as opaque. The leftmost pixel is the highest bit: x =
      // 10 sets 0x20 in the row's second byte.
      if (alpha < 128)
        mask[static_cast<std::size_t>(y) * stride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
  }
  return mask;
}

// A top-down 32-bit DIB in GDI's blue, green, red, alpha order; icons take alpha unpremultiplied.
HBITMAP colour_bitmap(const unsigned char* rgba, int size) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  auto* out = static_cast<unsigned char*>(bits);
  const std::size_t pixels = static_cast<std::size_t>(size) * size;
  // Rows of 32-bit pixels need no padding, so one index runs through both buffers.
  for (std::size_t i = 0; i < pixels; ++i) {
    out[i * 4 + 0] = rgba[i * 4 + 2];
    out[i * 4 + 1] = rgba[i * 4 + 1];
    out[i * 4 + 2] = rgba[i * 4 + 0];
    out[i * 4 + 3] = rgba[i * 4 + 3];
  }
  return bitmap;
}

}  // namespace

HICON icon_from_rgba(const unsigned char* rgba, int size) {
  if (rgba == nullptr || size <= 0) return nullptr;
  HBITMAP colour = colour_bitmap(rgba, size);
  const std::vector<unsigned char> mask_bits = mask_from_alpha(rgba, size);
  HBITMAP mask = CreateBitmap(size, size, 1, 1, mask_bits.data());
  HICON icon = nullptr;
  if (colour != nullptr && mask != nullptr) {
    ICONINFO parts{};
    parts.fIcon = TRUE;
    parts.hbmMask = mask;
    parts.hbmColor = colour;
    icon = CreateIconIndirect(&parts);  // copies both bitmaps
  }
  if (colour != nullptr) DeleteObject(colour);
  if (mask != nullptr) DeleteObject(mask);
  return icon;
}

}  // namespace zelk::platform
