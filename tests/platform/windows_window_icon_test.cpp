// The window icon made from raw RGBA pixels: colour bits in GDI's order and a mask from alpha.
#include "platform/windows/window_icon.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelk::platform {
namespace {

// An icon's two bitmaps unpacked into plain bytes that can be compared with literals. The sizes
// stay 0 and the vectors empty if the icon cannot be read.
struct IconBits {
  std::vector<unsigned char> colour;  // top-down BGRA
  std::vector<unsigned char> mask;    // top-down, one bit a pixel, rows padded to 32 bits
  int width = 0, height = 0;
};

IconBits read_back(HICON icon) {
  IconBits bits;
  ICONINFO parts{};
  if (!GetIconInfo(icon, &parts)) return bits;
  BITMAP colour{};
  GetObjectW(parts.hbmColor, sizeof(colour), &colour);
  bits.width = colour.bmWidth;
  bits.height = colour.bmHeight;
  HDC screen = GetDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = bits.width;
  // A negative height asks GDI for the top row first; a positive one would give the rows from the
  // bottom up.
  info.bmiHeader.biHeight = -bits.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  bits.colour.resize(static_cast<std::size_t>(bits.width) * bits.height * 4);
  GetDIBits(screen, parts.hbmColor, 0, bits.height, bits.colour.data(), &info, DIB_RGB_COLORS);
  // BITMAPINFO has room for one colour only, but GetDIBits writes a table of two for a one-bit
  // bitmap, so the header is followed by two entries here.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } mono{};
  mono.header = info.bmiHeader;
  mono.header.biBitCount = 1;
  // Each row is rounded up to whole 32-bit words: 3 pixels give (3 + 31) / 32 * 4 = 4 bytes.
  bits.mask.resize(static_cast<std::size_t>((bits.width + 31) / 32 * 4) * bits.height);
  GetDIBits(screen, parts.hbmMask, 0, bits.height, bits.mask.data(), reinterpret_cast<BITMAPINFO*>(&mono),
            DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // GetIconInfo creates new bitmaps that its caller must delete. The icon itself still belongs to
  // whoever passed it in.
  DeleteObject(parts.hbmColor);
  DeleteObject(parts.hbmMask);
  return bits;
}

TEST(WindowIcon, ColoursInGdiOrderAndTheMaskFromAlpha) {
  // 3 x 2 pixels (odd sizes test the row padding): opaque red, green, blue; then alpha 127
  // (transparent in the mask), 128 (opaque) and 0.
  constexpr int size = 3;
  // The icon is square, so there is a third row. It stays all zero, which makes it fully
  // transparent.
  std::vector<unsigned char> rgba(size * size * 4, 0);
  const unsigned char first_rows[] = {255, 0,  0,  255, 0,  255, 0,  255, 0,  0,  255, 255,
                                      10,  20, 30, 127, 40, 50,  60, 128, 70, 80, 90,  0};
  std::copy(std::begin(first_rows), std::end(first_rows), rgba.begin());
  HICON icon = icon_from_rgba(rgba.data(), size);
  ASSERT_NE(icon, nullptr);
  const IconBits bits = read_back(icon);
  DestroyIcon(icon);
  ASSERT_EQ(bits.width, size);
  ASSERT_EQ(bits.height, size);
  // Red and blue change places and alpha stays: 10, 20, 30, 127 becomes 30, 20, 10, 127. The
  // colour is kept even where the mask makes the pixel transparent.
  const unsigned char expected_bgra[] = {0,  0,  255, 255, 0,  255, 0,  255, 255, 0,  0,  255,
                                         30, 20, 10,  127, 60, 50,  40, 128, 90,  80, 70, 0};
  EXPECT_EQ(std::vector<unsigned char>(bits.colour.begin(), bits.colour.begin() + 24),
            std::vector<unsigned char>(std::begin(expected_bgra), std::end(expected_bgra)));
  const int stride = (size + 31) / 32 * 4;
  // The leftmost pixel is the highest bit, so 0xE0 picks the three real pixels and leaves out the
  // padding.
  EXPECT_EQ(bits.mask[0] & 0xE0, 0x00) << "row 0: all opaque";
  // A set bit means transparent: 0xA0 is 101 in the top three bits, for alpha 127, 128 and 0.
  EXPECT_EQ(bits.mask[stride] & 0xE0, 0xA0) << "row 1: alpha 127 and 0 transparent, 128 opaque";
  EXPECT_EQ(bits.mask[2 * stride] & 0xE0, 0xE0) << "row 2: alpha 0 everywhere";
}

// Each call spoils one argument only, so the null pointer and the zero size are tested apart.
TEST(WindowIcon, NothingFromNothing) {
  EXPECT_EQ(icon_from_rgba(nullptr, 64), nullptr);
  const unsigned char pixel[4] = {1, 2, 3, 255};
  EXPECT_EQ(icon_from_rgba(pixel, 0), nullptr);
}

}  // namespace
}  // namespace zelk::platform
