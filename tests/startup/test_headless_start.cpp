// The game binary from a cold start: headless runs with an input script and a state dump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "startup/startup_support.hpp"

namespace fs = std::filesystem;
using startup_testing::BinaryRun;
using startup_testing::data_folder;
using startup_testing::dumped_text;
using startup_testing::file_text;
using startup_testing::run_binary;

TEST(HeadlessStart, AnsweringTheDialogStoresTheNameAndEntersMainRoom) {
  fs::path data = data_folder(std::nullopt);
  // The dialog opens at about frame 70, so the answer at 120 finds it open and 280 frames remain
  // to reach Main_room.
  BinaryRun run = run_binary(data, 400,
                             "# the name dialog opens one second and ten frames in\n"
                             "120 dialog ok Ann Lee!\n");
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(dumped_text(run.state, "room"), "Main_room");
  std::string name = dumped_text(run.state, "player_name");
  // The space and the exclamation mark are dropped and six digits, the first not 0, go in front:
  // "Ann Lee!" may become "482913AnnLee", with "482913" stored as player_name_x.
  EXPECT_TRUE(std::regex_match(name, std::regex("[1-9][0-9]{5}AnnLee"))) << name;
  engine::IniFile stored = engine::IniFile::from_text(file_text(data / "settings.ini"));
  EXPECT_EQ(stored.read_string("gamedata", "player_name", ""), name);
  EXPECT_EQ(stored.read_string("gamedata", "player_name_x", ""), name.substr(0, 6));
  // The fallback of -1 tells a stored 0 from a missing key.
  EXPECT_EQ(stored.read_real("gamedata", "high_score", -1), 0);
  fs::remove_all(data);
}

TEST(HeadlessStart, StoredNameReachesMainRoomOneSecondAfterStartUp) {
  fs::path data = data_folder("[gamedata]\nplayer_name=\"123456Ann\"\n");
  // Frame 1 leaves the begin room; the start-up room waits one second of 60 frames.
  BinaryRun before = run_binary(data, 61 - 1, "");
  // 1 + 60 = 61, so after 60 frames the wait has one frame to go. A run that leaves no dump fails
  // here too, as the room reads as missing.
  EXPECT_EQ(dumped_text(before.state, "room"), "Startup_room");
  BinaryRun after = run_binary(data, 61, "");
  ASSERT_EQ(after.exit_code, 0);
  EXPECT_EQ(dumped_text(after.state, "room"), "Main_room");
  EXPECT_EQ(dumped_text(after.state, "player_name"), "123456Ann");
  // Both runs share the folder, so this exact match shows that neither adds keys to a file holding
  // only the name.
  EXPECT_EQ(file_text(data / "settings.ini"), "[gamedata]\nplayer_name=\"123456Ann\"\n");
  fs::remove_all(data);
}
