#pragma once
// The product's names, as both the app and its installer use them.

namespace zelk::product {

// The installed-apps entry's key name and shown name, the program's own name in its texts.
inline constexpr char product_name[] = "ZelkVoice";
// The Start-menu and desktop shortcut, as the app makes it and its uninstall removes it.
inline constexpr char shortcut_file_name[] = "ZelkVoice.lnk";

}  // namespace zelk::product
