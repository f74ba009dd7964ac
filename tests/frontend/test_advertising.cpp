/*
 * Runs a game on the simulated advertising layer and checks what reaches the globals, the log and
 * the draw record. AdGame joins the two: a request goes in through game->ads(), some frames pass,
 * and the main controller turns the answer into globals such as banner_loaded. The frame counts
 * matter, because a load is answered while frames run and not inside the request.
 */
#include <gtest/gtest.h>

#include "frontend/main_controller/controller_main.hpp"
#include "services/ads/simulated_network.hpp"
#include "support/game_fixture.hpp"

using testing_support::TestGame;
using testing_support::TestGameOptions;

namespace {
struct AdGame {
  explicit AdGame(engine::Platform platform, bool fail = false)
      : game(TestGameOptions::on(platform)) {
    services::AdSettings settings;
    settings.fail_loads = fail;
    auto ads = std::make_unique<services::SimulatedAdvertising>(*game, settings);
    // The raw pointer is taken before the move, since ads is null afterwards. The game owns the
    // layer from then on, so network may be used only while game is alive.
    network = ads.get();
    game->set_ads(std::move(ads));
    game->create<flarnwick::Controller_Main_obj>(0, 0);
    game.global().advertising_enabled = 1;
  }
  TestGame game;
  services::SimulatedAdvertising* network;
};
}  // namespace

TEST(SimulatedAdvertising, ABannerLoadsIsPlacedAndShownOnPhones) {
  AdGame ads(engine::Platform::android);
  ads.game.backend().set_display(1080, 1920);
  ads.game->ads().banner_add("unit", 1);
  // These frames cover the load and the later frame in which the alarm moves the banner. On a 1080
  // by 1920 display a 320 by 50 banner lands at x (1080 - 320) / 2 = 380 and y 1920 - 50 = 1870.
  ads.game.frames(35);
  EXPECT_EQ(ads.game.global().banner_loaded, 1);
  EXPECT_EQ(ads.game.global().banner_width, 320);
  EXPECT_TRUE(ads.network->banner_shown());
  EXPECT_TRUE(ads.game.logged("Ad Banner moved via Alarm 0 event to 380,1870"));
  bool marked = false;
  for (const auto& c : ads.game->draw_record()) {
    marked |= c.layer == engine::Layer::overlay && c.text == "Advertisement";
  }
  EXPECT_TRUE(marked);
}

TEST(SimulatedAdvertising, FailedLoadsAreAnsweredAndChangeNothing) {
  AdGame ads(engine::Platform::ios, true);
  ads.game->ads().banner_add("unit", 1);
  ads.game->ads().interstitial_load();
  // Long enough for both answers to arrive, so the flags still at 0 below are the outcome of a
  // failure and not of a load still pending.
  ads.game.frames(70);
  EXPECT_TRUE(ads.game.logged("Banner failed to load!"));
  EXPECT_TRUE(ads.game.logged("Interstitial failed to load!"));
  EXPECT_EQ(ads.game.global().banner_loaded, 0);
  EXPECT_EQ(ads.game.global().interstitial_loaded, 0);
  EXPECT_FALSE(ads.network->banner_shown());
}

TEST(SimulatedAdvertising, AnInterstitialCoversTheGameUntilClosed) {
  AdGame ads(engine::Platform::android);
  ads.game->ads().interstitial_init("unit");
  ads.game->ads().interstitial_load();
  ads.game.frames(61);
  EXPECT_EQ(ads.game.global().interstitial_loaded, 1);
  ads.game->ads().interstitial_show();
  EXPECT_TRUE(ads.network->interstitial_shown());
  ads.game.press(640, 360);  // on the card, not its close control
  ads.game.frames(1);
  EXPECT_TRUE(ads.network->interstitial_shown());
  // The card swallows the press, so objects behind it do not see a pressed pointer in this frame.
  EXPECT_FALSE(ads.game->pointer().pressed);
  ads.game.release(640, 360);
  ads.game.press(1280 - 40, 40);  // the close control
  ads.game.frames(1);
  EXPECT_FALSE(ads.network->interstitial_shown());
}

TEST(SimulatedAdvertising, NothingShowsOnDesktopAndTheSlotOnlyInTheWindows8App) {
  AdGame desktop(engine::Platform::desktop);
  desktop.game->ads().banner_add("unit", 1);
  desktop.game->ads().slot_enable(0, 470, 0);
  desktop.game.frames(40);
  EXPECT_FALSE(desktop.network->banner_shown());
  EXPECT_FALSE(desktop.network->slot_shown());
  EXPECT_EQ(desktop.game.global().banner_loaded, 0);

  AdGame win8(engine::Platform::win8);
  win8.game->ads().slot_enable(0, 470, 0);
  // No frame has run since slot_enable: the slot counts as shown at once, unlike a banner, which
  // has to load first.
  EXPECT_TRUE(win8.network->slot_shown());
}

// The app slot is placed in GUI pixels; the GUI layer sits on the view's place in the window, so
// the slot is drawn there too, whatever the window's shape.
TEST(SimulatedAdvertising, TheAppSlotIsDrawnWhereTheGuiLayerPutsIt) {
  AdGame win8(engine::Platform::win8);
  // A 4:3 view at the full height of 1080 is 1440 wide, which leaves (1920 - 1440) / 2 = 240
  // pixels on the left. Without such a margin port.x would be 0 and a slot drawn at the window's
  // edge would pass too.
  win8.game.backend().resize_window(*win8.game, 1920, 1080);  // wider than the test room's 4:3 view
  win8.game.frames(1);
  engine::Rect port = win8.game->view_port();
  ASSERT_GT(port.x, 0);
  win8.game->ads().slot_enable(0, win8.game->gui_height() - 250, 0);
  win8.game.frames(1);
  bool drawn = false;
  for (const auto& c : win8.game->draw_record()) {
    if (c.layer == engine::Layer::overlay && c.kind == engine::DrawCall::Kind::rectangle &&
        !c.outline) {
      drawn = true;
      // Each filled overlay rectangle must start at this corner, and drawn makes sure that the
      // loop met at least one.
      EXPECT_DOUBLE_EQ(c.x, port.x);
      EXPECT_DOUBLE_EQ(c.y, port.y + port.h - 250);
    }
  }
  EXPECT_TRUE(drawn);
}
