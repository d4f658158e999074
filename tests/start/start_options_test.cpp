#include "app/start/start_options.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

const ServiceOrigin origin = ServiceOrigin::from("https://zelkvoice.app");

struct Case {
  std::vector<std::string> args;
  std::string start_url;
  bool tray;
  bool restart;
};

TEST(ReadStartOptions, FindsTheUrlAndTheOptions) {
  const std::string token140(140, 'a');
  const Case cases[] = {
      {{"ZelkVoice.exe"}, "https://zelkvoice.app/", false, false},
      {{"ZelkVoice.exe", "zelkvoice://pair/abc-1.x@y/more"}, "https://zelkvoice.app/#abc-1.x@y", false, false},
      {{"ZelkVoice.exe", "zelkvoice://pair/"}, "https://zelkvoice.app/", false, false},
      {{"ZelkVoice.exe", "zelkvoice://Pair/abc"}, "https://zelkvoice.app/", false, false},
      {{"ZelkVoice.exe", "zelkvoice://open"}, "https://zelkvoice.app/", false, false},
      {{"ZelkVoice.exe", "zelkvoice://pair/" + token140 + "bbbb"}, "https://zelkvoice.app/#" + token140, false, false},
      {{"ZelkVoice.exe", "zelkvoice://pair/first", "zelkvoice://pair/second"},
       "https://zelkvoice.app/#first",
       false,
       false},
      {{"ZelkVoice.exe", "ZELKVOICE://pair/abc"}, "https://zelkvoice.app/", false, false},
      {{"ZelkVoice.exe", "--tray"}, "https://zelkvoice.app/", true, false},
      {{"ZelkVoice.exe", "--restart", "--tray"}, "https://zelkvoice.app/", true, true},
      {{"ZelkVoice.exe", "--TRAY", "--tray=1", " --restart", "--restart "}, "https://zelkvoice.app/", false, false},
      {{"ZelkVoice.exe", "--tray", "zelkvoice:pair/t1"}, "https://zelkvoice.app/#t1", true, false},
  };
  for (const Case& c : cases) {
    const StartOptions options = read_start_options(c.args, origin);
    EXPECT_EQ(options.start_url, c.start_url) << c.args.back();
    EXPECT_EQ(options.tray, c.tray) << c.args.back();
    EXPECT_EQ(options.restart, c.restart) << c.args.back();
  }
}

TEST(ReadStartOptions, KeepsTheFirstUrlArgumentVerbatim) {
  const StartOptions options = read_start_options({"p", "x", "zelkvoice:a", "zelkvoice:b"}, origin);
  ASSERT_TRUE(options.url_argument.has_value());
  EXPECT_EQ(*options.url_argument, "zelkvoice:a");
}

}  // namespace
}  // namespace zelk
