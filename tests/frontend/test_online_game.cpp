// The game against the real leaderboard service: logins through the online host, the completion
// routine, and the run end's submissions.
#include <gtest/gtest.h>

#include "../online/online_test_support.hpp"
#include "../online/scripted_service.hpp"
#include "frontend/online/login_callback.hpp"
#include "frontend/online/network_host.hpp"
#include "frontend/online/online_obj.hpp"
#include "game/run/run.hpp"
#include "support/game_fixture.hpp"

using namespace flarnwick;
using testing_support::TestGame;

namespace {
// A game with the networked online layer and its host object, connected to a running service.
struct OnlineGame {
  // `data`: the data folder (a fresh one when empty), where settings.ini keeps the login key.
  explicit OnlineGame(const std::string& address, const std::string& name = "123456Ann",
                      const std::filesystem::path& data = {})
      : game(options(data)) {
    use_network_online(*game, address);
    game->create<Online_obj>(0, 0);
    game.global().player_name = name;
    game->online().setup_and_connect(1, 1, -1, -1);
  }
  // Runs frames until the condition holds (bounded by wall time: the service answers over TCP).
  bool frames_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      game.frames(1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void login() {
    game->online().set_login_name(game.global().player_name);
    Flarnwick& fw = *game;
    game->online().login_guest([&fw](int result) { Online_login_callback_scr(fw, result); });
  }
  static testing_support::TestGameOptions options(const std::filesystem::path& data) {
    testing_support::TestGameOptions o;
    o.data_dir = data;
    return o;
  }
  bool messaged(const std::string& text) const { return game.logged("message: " + text); }
  double board_score_of(const std::string& name) {
    auto& online = game->online();
    int pos = online.position_of(kLeaderboard, "Guest_" + name);
    return pos >= 0 ? online.entry_score(kLeaderboard, pos) : -1;
  }
  // Ends a run with the given points and distance, as a crash would.
  void end_run(double points, double distance) {
    game.global().level_has_started = 1;
    game.global().player_score = points;
    game.global().distance_moved = distance;
    On_Level_End_scr(*game);
  }
  TestGame game;
};
}  // namespace

TEST(OnlineGame, FirstLoginSubmitsZeroAndBestScoresReachTheBoard) {
  online_test::TempDir dir;
  online_test::ServiceProcess service(dir);
  ASSERT_TRUE(service.start());
  OnlineGame player(service.address());
  ASSERT_TRUE(player.frames_until([&] { return player.game->online().connected(); }));
  player.login();
  ASSERT_TRUE(player.frames_until([&] { return player.game.logged("Login OK!"); }));
  EXPECT_TRUE(player.game.logged("Executing Online_login_callback_scr!"));
  EXPECT_TRUE(player.frames_until([&] { return player.board_score_of("123456Ann") == 0; }));

  // A new best while logged in goes to the board at once.
  player.end_run(1230, 45.4);
  ASSERT_EQ(player.game.global().high_score, 1680);
  EXPECT_TRUE(player.frames_until([&] { return player.board_score_of("123456Ann") == 1680; }));

  // One made while logged out waits for the next login.
  player.game->online().logout();
  player.frames_until([&] { return !player.game->online().logged_in(); });
  player.end_run(2000, 0);
  ASSERT_EQ(player.game.global().high_score, 2000);
  player.login();
  EXPECT_TRUE(player.frames_until([&] { return player.board_score_of("123456Ann") == 2000; }));
}

TEST(OnlineGame, ANameIsItsPlayersOwnAndRefusedLoginsShowTheirTexts) {
  online_test::TempDir dir;
  online_test::ServiceProcess service(dir);
  ASSERT_TRUE(service.start());
  OnlineGame first(service.address());
  OnlineGame other(service.address());  // the same name, another game's key
  ASSERT_TRUE(first.frames_until([&] { return first.game->online().connected(); }));
  ASSERT_TRUE(other.frames_until([&] { return other.game->online().connected(); }));
  first.login();
  ASSERT_TRUE(first.frames_until([&] { return first.game->online().logged_in(); }));

  other.login();
  EXPECT_TRUE(other.frames_until([&] { return other.messaged("Wrong password!"); }));
  EXPECT_TRUE(first.game->online().logged_in());

  // The same player on another machine, with a copy of the settings, takes the name over.
  std::filesystem::path copy = dir.file("second-machine");
  std::filesystem::create_directories(copy);
  std::filesystem::copy_file(first.game.data_dir() / "settings.ini", copy / "settings.ini");
  OnlineGame moved(service.address(), "123456Ann", copy);
  ASSERT_TRUE(moved.frames_until([&] { return moved.game->online().connected(); }));
  moved.login();
  EXPECT_TRUE(moved.frames_until([&] { return moved.game.logged("Login OK!"); }));
  EXPECT_TRUE(first.frames_until([&] { return !first.game->online().logged_in(); }));

  moved.login();  // this connection is logged in already
  EXPECT_TRUE(moved.frames_until([&] { return moved.messaged("You're already logged in!"); }));
}

TEST(OnlineGame, TheCompletionIgnoresLoginsOnBrowserAndWindows8Builds) {
  struct Case {
    engine::Platform platform;
    double html5;
  };
  for (Case c : {Case{engine::Platform::win8, 0}, Case{engine::Platform::desktop, 1}}) {
    TestGame game(testing_support::TestGameOptions::on(c.platform));
    game.global().html5_enabled = c.html5;
    Online_login_callback_scr(*game, 5);
    EXPECT_TRUE(game.logged("HTML5 or W8n enabled - should not see this"));
    for (const auto& line : game.log) EXPECT_EQ(line.rfind("message:", 0), std::string::npos);
  }
}

TEST(OnlineGame, OtherResultsShowTheClientsText) {
  for (int code : {9, 10, 14, 24}) {
    TestGame game;
    Online_login_callback_scr(*game, code);
    EXPECT_TRUE(game.logged("message: Unknown errorcode " + std::to_string(code))) << code;
  }
}

TEST(OnlineGame, ServiceCommandsToTheRoomsThatBuildThePersistentObjectsAreRefused) {
  testing_support::TestGame game(testing_support::TestGameOptions::real_rooms());
  scripted::Service service;
  use_network_online(*game, service.address());
  scripted::Pump frame = [&] { game.frames(1); };
  ASSERT_TRUE(service.welcome(frame, [&] { return game->online().connected(); }));
  ASSERT_EQ(game->room_name(), "Startup_room");

  service.send(
      "CMD ROOM Begin_room\nCMD ROOM Begin_room\nCMD ROOM Begin_room\nCMD ROOM Startup_room\n"
      "CMD RESTART\nCMD ROOM No_such_room\n");
  game.frames(10);
  service.send("CMD ROOM Help_Room\n");
  ASSERT_TRUE(scripted::until(frame, [&] { return game->room_name() == "Help_Room"; }));
  game.frames(10);

  auto count = [&](const std::string& class_name) {
    int n = 0;
    for (auto* i : game->instances()) n += i->class_name() == class_name;
    return n;
  };
  EXPECT_EQ(count("Online_obj"), 1);
  EXPECT_EQ(count("Controller_Main_obj"), 1);
  EXPECT_TRUE(
      game.logged("online: not going to room Begin_room: it builds the game's persistent objects"));
  EXPECT_TRUE(game.logged(
      "online: not going to room Startup_room: it builds the game's persistent objects"));
  EXPECT_TRUE(game.logged(
      "online: not restarting room Startup_room: it builds the game's persistent objects"));
  EXPECT_TRUE(game.logged("no room named No_such_room"));
}
