// The registry values as Windows stores them, read back with the registry API under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/core/text.h"
#include "app/system/registry_values.h"
#include "app/system/system_integration.h"
#include "platform/registry.h"

namespace zelk {
namespace {

// The raw form of a value, so a check can catch a wrong type or byte count as well as wrong text.
struct StoredValue {
  DWORD type = 0;
  DWORD size = 0;  // bytes, as stored
  // The stored bytes as UTF-16 units, including the terminating NUL when the value has one.
  std::u16string data;
};

// Nothing when the value does not exist.
std::optional<StoredValue> read_value(const std::string& sub_key, const std::optional<std::string>& name) {
  const std::u16string key = utf8_to_utf16(sub_key);
  const std::u16string value_name = name ? utf8_to_utf16(*name) : std::u16string();
  HKEY handle = nullptr;
  // Opens with read access only, so a missing key shows up as a missing value instead of being
  // created by the check.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(key.c_str()), 0, KEY_QUERY_VALUE, &handle) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  StoredValue stored;
  // Room for 4096 units, or 8192 bytes. A larger value makes the query fail, and this function
  // then reports it like a missing one.
  std::u16string buffer(4096, u'\0');
  // In and out: the query takes the buffer's capacity in bytes here and replaces it with the
  // number of bytes the value holds.
  stored.size = static_cast<DWORD>(buffer.size() * 2);
  // A null name asks for the key's default value, which is how an entry without a name is read.
  const LONG result = RegQueryValueExW(handle, name ? reinterpret_cast<const wchar_t*>(value_name.c_str()) : nullptr,
                                       nullptr, &stored.type, reinterpret_cast<BYTE*>(buffer.data()), &stored.size);
  // Closed before the result is looked at, so neither return below leaks the key.
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS) return std::nullopt;
  // Bytes to units: a REG_DWORD of 4 bytes comes out as two units. Cutting by the stored size, not
  // at the first NUL, keeps the terminator visible to the comparison.
  stored.data = buffer.substr(0, stored.size / 2);
  return stored;
}

// REG_SZ, the text and its terminating NUL, nothing more.
void expect_string_value(const RegistryValue& value, const std::string& expected) {
  const auto stored = read_value(value.sub_key, value.name);
  // A failed ASSERT leaves only this helper; the calling test carries on with its next check.
  ASSERT_TRUE(stored.has_value()) << value.sub_key;
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ)) << value.sub_key;
  const std::u16string text = utf8_to_utf16(expected);
  // "URL:ZelkVoice" has 13 units, so 28 bytes must be stored; an empty text still takes 2.
  EXPECT_EQ(stored->size, (text.size() + 1) * 2) << value.sub_key;
  EXPECT_EQ(stored->data, text + u'\0') << value.sub_key;
}

// The paths cover spaces, umlauts, Japanese, a character outside the BMP (two UTF-16 units, so
// sizes counted in characters would be wrong) and an empty path, which still gets its quotes.
TEST(RegistryUnderWine, UrlProtocolValuesForEveryKindOfProgramPath) {
  const struct {
    std::string program;
    std::string icon;
    std::string command;
  } cases[] = {
      {"C:\\Program Files\\Zelk\\ZelkVoice.exe", "\"C:\\Program Files\\Zelk\\ZelkVoice.exe\",0",
       "\"C:\\Program Files\\Zelk\\ZelkVoice.exe\" \"%1\""},
      {"C:\\Users\\J\u00f6rg Gro\u00df\\\u65e5\u672c\\ZelkVoice.exe",
       "\"C:\\Users\\J\u00f6rg Gro\u00df\\\u65e5\u672c\\ZelkVoice.exe\",0",
       "\"C:\\Users\\J\u00f6rg Gro\u00df\\\u65e5\u672c\\ZelkVoice.exe\" \"%1\""},
      {"C:\\Users\\\U0001F600\\ZelkVoice.exe", "\"C:\\Users\\\U0001F600\\ZelkVoice.exe\",0",
       "\"C:\\Users\\\U0001F600\\ZelkVoice.exe\" \"%1\""},
      {"", "\"\",0", "\"\" \"%1\""},
  };
  for (const auto& c : cases) {
    register_url_protocol(c.program);
    // Used only for the places to look at. The expected texts come from the table, so a wrong text
    // in this list cannot confirm itself.
    const std::vector<RegistryValue> values = url_protocol_values(c.program);
    expect_string_value(values[0], "URL:ZelkVoice");
    expect_string_value(values[1], "");
    expect_string_value(values[2], c.icon);
    expect_string_value(values[3], c.command);
  }
}

TEST(RegistryUnderWine, AutostartOnOffAndOffAgain) {
  // A neighbour under the same key; the last check of this test proves that switching autostart
  // off removes one value and not the key's other contents.
  platform::set_user_string_value(run_key, "SomethingElse", "C:\\other.exe");
  const std::string program = "C:\\Users\\O'Brien\\Zelk\\ZelkVoice.exe";
  set_autostart(program, true);
  expect_string_value({run_key, run_value_name, ""}, "\"C:\\Users\\O'Brien\\Zelk\\ZelkVoice.exe\" --tray");

  set_autostart(program, false);
  EXPECT_FALSE(read_value(run_key, std::string(run_value_name)).has_value());
  // Off a second time, when the value is already gone, must change nothing.
  set_autostart(program, false);
  EXPECT_FALSE(read_value(run_key, std::string(run_value_name)).has_value());
  expect_string_value({run_key, "SomethingElse", ""}, "C:\\other.exe");
}

// The last field of an entry decides what a repeated write does: false replaces the stored value,
// true leaves an existing one alone.
TEST(RegistryUnderWine, EntryValuesKeepWhatIsOnlyWantedWhenMissingAndTreesGoWhole) {
  const std::string key = "Software\\ZelkTest\\Entry";
  using Type = platform::RegistryValue::Type;
  const std::vector<platform::RegistryValue> first{{"Name", Type::text, "J\u00f6rg", 0, false},
                                                         {"Size", Type::number, "", 911, false},
                                                         {"Date", Type::text, "20200101", 0, true}};
  ASSERT_TRUE(platform::write_user_values(key, first));
  std::vector<platform::RegistryValue> second = first;
  // Both texts change, but only Name may change in the registry; Date carries the flag and keeps
  // 20200101 from the first write.
  second[0].text = "Zelk";
  second[2].text = "20261221";
  ASSERT_TRUE(platform::write_user_values(key, second));
  expect_string_value({key, "Name", ""}, "Zelk");
  expect_string_value({key, "Date", ""}, "20200101");
  const auto size = read_value(key, std::string("Size"));
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(size->size, 4u);
  EXPECT_EQ(size->data, std::u16string({u'\x038f', u'\0'}));  // 911 = 0x38f, little-endian

  // Two levels below the key, because plain key deletion in Windows refuses a key that has
  // subkeys; the delete has to go through the whole tree.
  platform::set_user_string_value(key + "\\deeper\\still", "x", "y");
  EXPECT_TRUE(platform::user_key_exists(key));
  EXPECT_TRUE(platform::delete_user_tree(key));
  EXPECT_FALSE(platform::user_key_exists(key));
  EXPECT_TRUE(platform::user_key_exists("Software\\ZelkTest")) << "the parent stays";
  EXPECT_TRUE(platform::delete_user_tree(key)) << "nothing there is nothing left";
  EXPECT_TRUE(platform::delete_user_value(key, "gone")) << "a value under a missing key is not there either";
}

}  // namespace
}  // namespace zelk
