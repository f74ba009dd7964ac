// The begin room: passed at once outside a browser, held until the begin control is pressed in one.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "startup/startup_support.hpp"

using namespace startup_testing;

namespace {

// The game on its own rooms, running as in a web browser (the test fixture runs outside one).
std::unique_ptr<flarnwick::Flarnwick> browser_game(const std::filesystem::path& data) {
  engine::GameConfig config;
  config.browser = true;
  config.seed = 1;
  config.data_dir = data;
  config.asset_dir = FLARNWICK_ASSET_DIR;
  std::string error;
  auto rooms = engine::load_rooms(std::string(FLARNWICK_ASSET_DIR) + "/rooms.txt", error);
  auto audio = std::make_unique<engine::SilentAudio>([](const std::string&) { return 0.0; });
  auto backend = std::make_unique<engine::HeadlessBackend>(1024, 768, nullptr, std::move(audio));
  auto game = std::make_unique<flarnwick::Flarnwick>(config, rooms, std::move(backend));
  game->start();
  return game;
}

}  // namespace

TEST(BeginRoom, OutsideABrowserIsPassedAtOnce) {
  auto game = game_on(engine::Platform::desktop);
  EXPECT_EQ((*game)->room_name(), "Begin_room");
  game->frames(1);
  EXPECT_EQ((*game)->room_name(), "Startup_room");
}

TEST(BeginRoom, InABrowserWaitsForAPressOnTheBeginControl) {
  auto data = data_folder(std::nullopt);
  auto game = browser_game(data);
  for (int k = 0; k < 120; ++k) game->run_frame();
  EXPECT_EQ(game->room_name(), "Begin_room");
  // The view is letterboxed in the 1024x768 window: window (512, 384) is room (512, 288).
  game->push_input({engine::InputEvent::Kind::press, 512, 384, 0, ""});
  game->run_frame();
  EXPECT_EQ(game->room_name(), "Startup_room");
  game.reset();
  std::filesystem::remove_all(data);
}
