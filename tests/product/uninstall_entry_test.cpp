#include "product/uninstall_entry.h"

#include <gtest/gtest.h>

namespace zelk::product {
namespace {

using platform::RegistryValue;
using Type = RegistryValue::Type;

UninstallEntryFacts facts(const std::string& program, std::uint64_t size) {
  return {"ZelkVoice", program, "1.0.9", "Zelk GmbH", "https://zelkvoice.app", size, "20261221"};
}

TEST(UninstallEntryValues, NameTheProgramItsFolderAndItsCommands) {
  const std::vector<RegistryValue> expected{
      {"DisplayName", Type::text, "ZelkVoice", 0, false},
      {"DisplayVersion", Type::text, "1.0.9", 0, false},
      {"Publisher", Type::text, "Zelk GmbH", 0, false},
      {"DisplayIcon", Type::text, "\"C:\\Users\\A B\\AppData\\Local\\Zelk\\ZelkVoice.exe\",0", 0, false},
      {"InstallLocation", Type::text, "C:\\Users\\A B\\AppData\\Local\\Zelk", 0, false},
      {"UninstallString", Type::text, "\"C:\\Users\\A B\\AppData\\Local\\Zelk\\ZelkVoice.exe\" --uninstall", 0, false},
      {"QuietUninstallString", Type::text,
       "\"C:\\Users\\A B\\AppData\\Local\\Zelk\\ZelkVoice.exe\" --uninstall --quiet", 0, false},
      {"URLInfoAbout", Type::text, "https://zelkvoice.app", 0, false},
      {"EstimatedSize", Type::number, "", 2, false},
      {"NoModify", Type::number, "", 1, false},
      {"NoRepair", Type::number, "", 1, false},
      {"InstallDate", Type::text, "20261221", 0, true},
  };
  EXPECT_EQ(uninstall_entry_values(facts("C:\\Users\\A B\\AppData\\Local\\Zelk\\ZelkVoice.exe", 1025)), expected);
}

TEST(UninstallEntryValues, RoundTheSizeUpAndKeepADriveRootWhole) {
  const struct {
    std::string program;
    std::uint64_t size;
    std::string location;
    std::uint32_t kib;
  } cases[] = {
      {"C:\\Zelk\\ZelkVoice.exe", 0, "C:\\Zelk", 0},
      {"C:\\Zelk\\ZelkVoice.exe", 1024, "C:\\Zelk", 1},
      {"C:\\Zelk\\ZelkVoice.exe", 932432, "C:\\Zelk", 911},
      {"D:\\ZelkVoice.exe", 1, "D:\\", 1},
      {"ZelkVoice.exe", 1, "", 1},
  };
  for (const auto& c : cases) {
    const auto values = uninstall_entry_values(facts(c.program, c.size));
    EXPECT_EQ(values[4].text, c.location) << c.program;
    EXPECT_EQ(values[8].number, c.kib) << c.size;
  }
}

TEST(InstallDateText, IsEightDigits) {
  EXPECT_EQ(install_date_text(2026, 12, 21), "20261221");
  EXPECT_EQ(install_date_text(2027, 1, 5), "20270105");
  EXPECT_EQ(uninstall_entry_key("ZelkVoice"), "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZelkVoice");
}

}  // namespace
}  // namespace zelk::product
