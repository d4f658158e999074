/*
 * Compares the registry keys, names and data planned for the URL scheme and for autostart, without
 * touching a registry.
 */
#include "app/system/registry_values.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(UrlProtocolValues, AreTheFourValuesInOrder) {
  const std::string program = "C:\\Users\\J\u00f6rg\\Zelk\\ZelkVoice.exe";
  // A missing name stands for the default value of a key, which differs from the named but empty
  // "URL Protocol".
  const std::vector<RegistryValue> expected{
      {"Software\\Classes\\zelkvoice", std::nullopt, "URL:ZelkVoice"},
      {"Software\\Classes\\zelkvoice", "URL Protocol", ""},
      {"Software\\Classes\\zelkvoice\\DefaultIcon", std::nullopt, "\"" + program + "\",0"},
      {"Software\\Classes\\zelkvoice\\shell\\open\\command", std::nullopt, "\"" + program + "\" \"%1\""},
  };
  EXPECT_EQ(url_protocol_values(program), expected);
  // An unknown program path still writes the values, with an empty quoted path.
  EXPECT_EQ(url_protocol_values("")[2].data, "\"\",0");
  // The quotes around %1 keep the URL a single argument once Windows has filled it in.
  EXPECT_EQ(url_protocol_values("")[3].data, "\"\" \"%1\"");
}

TEST(AutostartValue, RunsTheProgramInTheTray) {
  EXPECT_EQ(autostart_value("C:\\Zelk\\ZelkVoice.exe"),
            (RegistryValue{"Software\\Microsoft\\Windows\\CurrentVersion\\Run", "ZelkVoice",
                           "\"C:\\Zelk\\ZelkVoice.exe\" --tray"}));
}

}  // namespace
}  // namespace zelk
