#include "app/system/first_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

struct Call {
  std::string program_path;
  bool with_desktop;
  friend bool operator==(const Call&, const Call&) = default;
};

class FirstRun : public ::testing::Test {
 protected:
  void run(const fs::path& data_folder) {
    run_first_run_step(data_folder, "/opt/zelk/ZelkVoice", [this](const std::string& program, bool desktop) {
      calls.push_back({program, desktop});
    });
  }
  testing::TempFolder temp;
  std::vector<Call> calls;
};

TEST_F(FirstRun, CreatesTheFolderWritesTheMarkerAndMakesTheStartMenuShortcutOnce) {
  const fs::path data = temp.path() / "Local" / "Zelk";
  run(data);
  EXPECT_EQ(read_file(data / "startmenu"), "1");
  EXPECT_EQ(calls, (std::vector<Call>{{"/opt/zelk/ZelkVoice", false}}));

  run(data);
  EXPECT_EQ(calls.size(), 1u) << "the marker exists: nothing more";

  // Deleting the marker brings the shortcut back at the next start.
  fs::remove(data / "startmenu");
  run(data);
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(FirstRun, MakesTheShortcutEvenWhenTheMarkerCannotBeWritten) {
  // The data folder would lie below a plain file: neither folder nor marker can be made.
  std::ofstream(temp.path() / "file") << "x";
  const fs::path data = temp.path() / "file" / "Zelk";
  run(data);
  EXPECT_EQ(calls, (std::vector<Call>{{"/opt/zelk/ZelkVoice", false}}));
  run(data);
  EXPECT_EQ(calls.size(), 2u) << "no marker, so every start tries again";
}

TEST_F(FirstRun, OnlyThePresenceOfTheMarkerCounts) {
  fs::create_directories(temp.path() / "a");
  std::ofstream(temp.path() / "a" / "startmenu") << "";     // empty content
  fs::create_directories(temp.path() / "b" / "startmenu");  // even a folder of that name
  run(temp.path() / "a");
  run(temp.path() / "b");
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace zelk
