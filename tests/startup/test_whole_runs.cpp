// Whole runs of the game binary from scripted input: the same input flies the same run, whatever is
// saved on the side, and the flight behind the README's screenshots still reaches level 10.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "startup/startup_support.hpp"

namespace fs = std::filesystem;
using startup_testing::BinaryRun;
using startup_testing::data_folder;
using startup_testing::dumped_number;
using startup_testing::file_text;
using startup_testing::run_binary;

TEST(WholeRun, AHeldPointerWithStaticLevelsFliesTheSameRunTwice) {
  // The name, the start control, then the pointer held at one point for 25,000 frames.
  const std::string script =
      "80 dialog ok Pilot\n250 press 1040 520\n252 release 1040 520\n320 press 420 330\n";
  const std::string settings = "[gamedata]\nstatic_levels=1\n";
  fs::path first = data_folder(settings), second = data_folder(settings);
  BinaryRun a = run_binary(first, 25320, script, "--seed 7");
  BinaryRun b = run_binary(second, 25320, script, "--seed 7");
  ASSERT_EQ(a.exit_code, 0);
  ASSERT_EQ(b.exit_code, 0);
  EXPECT_EQ(a.state, b.state);
  // The run reached level 10 or crashed trying.
  EXPECT_TRUE(dumped_number(a.state, "level_on") == 10 ||
              dumped_number(a.state, "level_completed") == 1)
      << a.state.substr(0, 800);
  EXPECT_GE(dumped_number(a.state, "level_on"), 1);
  fs::remove_all(first);
  fs::remove_all(second);
}

TEST(WholeRun, TheScreenshotFlightReachesLevelTenAlive) {
  const fs::path flight = fs::path(FLARNWICK_SOURCE_DIR) / "tools/screenshots/fly_to_level10.txt";
  const std::string script = file_text(flight);
  std::smatch end;
  ASSERT_TRUE(std::regex_search(script, end, std::regex("# the flight ends at frame ([0-9]+)")));
  fs::path data = data_folder(std::nullopt);
  BinaryRun run = run_binary(data, std::stoll(end[1].str()), script, "--seed 2");
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(dumped_number(run.state, "level_on"), 10);
  EXPECT_EQ(dumped_number(run.state, "level_completed"), 0);
  EXPECT_EQ(dumped_number(run.state, "level_has_started"), 1);
  fs::remove_all(data);
}

TEST(WholeRun, ScreenshotsAndDrawDumpsOnTheSideChangeNothingInTheRun) {
  const fs::path flight = fs::path(FLARNWICK_SOURCE_DIR) / "tools/screenshots/fly_to_level10.txt";
  const std::string script = file_text(flight);
  fs::path plain = data_folder(std::nullopt), watched = data_folder(std::nullopt);
  fs::path shots = data_folder(std::nullopt);
  // The title (which shows the player's name) at 200, the run at 700 and 1200.
  const std::string on_the_side = "--screenshot-at '200:" + (shots / "title.png").string() +
                                  "' --screenshot-at '1200:" + (shots / "run.png").string() +
                                  "' --dump-draws '700:" + (shots / "draws.json").string() + "'";
  BinaryRun a = run_binary(plain, 1200, script, "--seed 2");
  BinaryRun b = run_binary(watched, 1200, script, "--seed 2 " + on_the_side);
  ASSERT_EQ(a.exit_code, 0);
  ASSERT_EQ(b.exit_code, 0);
  EXPECT_EQ(a.state, b.state);
  for (const char* file : {"title.png", "run.png", "draws.json"}) {
    EXPECT_GT(fs::file_size(shots / file), 0u) << file;
  }
  for (const auto& dir : {plain, watched, shots}) fs::remove_all(dir);
}
