#include <gtest/gtest.h>

#include "frontend/frameskip/frame_skip.hpp"
#include "support/game_fixture.hpp"

using flarnwick::BRL_FrameSkip_obj;
using flarnwick::BRL_FrameSkipOld_obj;
using testing_support::TestGame;
using testing_support::TestGameOptions;

namespace {
// A game whose microsecond timer the test moves by hand.
struct ClockedGame {
  explicit ClockedGame(engine::Platform platform) : game(TestGameOptions::on(platform)) {
    game->set_clock([this] { return now; });
  }
  // Runs one frame whose measured interval is `micros` long.
  void frame(std::int64_t micros) {
    now += micros;
    game.frames(1);
  }
  TestGame game;
  std::int64_t now = 1000;
};
}  // namespace

TEST(FrameSkip, RemovesItselfOffAndroidAndLeavesDrawingOn) {
  for (auto platform : {engine::Platform::desktop, engine::Platform::ios, engine::Platform::win8}) {
    TestGame game(TestGameOptions::on(platform));
    game.global().debug = 1;
    game->set_draw_enabled(false);
    auto* skipper = game->create<BRL_FrameSkip_obj>(0, 0);
    EXPECT_FALSE(skipper->alive());
    EXPECT_TRUE(game->draw_enabled());
    game.frames(1);
    EXPECT_TRUE(game->draw_record().empty());
  }
}

TEST(FrameSkip, TheWindowFillsAtThe216thLongSampleAndNeverAtTheBudget) {
  struct Case {
    std::int64_t interval;
    int disabled_after;  // samples of that interval; 0: never within the run
  };
  for (Case c : {Case{20000, 216}, Case{16949, 0}}) {
    ClockedGame clocked(engine::Platform::android);
    auto* skipper = clocked.game->create<BRL_FrameSkip_obj>(0, 0);
    clocked.frame(c.interval);  // the restart, and its first sample of about 0
    int samples = 0;
    while (samples < 2000 && skipper->draw_enabled == 1) {
      bool measured = skipper->skip_frame == 0;
      clocked.frame(c.interval);
      if (measured) ++samples;
    }
    if (c.disabled_after) {
      EXPECT_EQ(samples, c.disabled_after) << c.interval;
    } else {
      EXPECT_EQ(skipper->draw_enabled, 1) << c.interval;
    }
  }
}

TEST(FrameSkip, NeverSkipsTwoFramesInARow) {
  ClockedGame clocked(engine::Platform::android);
  auto* skipper = clocked.game->create<BRL_FrameSkip_obj>(0, 0);
  bool skipped_before = false;
  int skipped = 0;
  for (int k = 0; k < 1500; ++k) {
    clocked.frame(40000);
    bool skipped_now = !clocked.game->draw_enabled();
    EXPECT_FALSE(skipped_now && skipped_before) << "frame " << k;
    skipped += skipped_now;
    skipped_before = skipped_now;
  }
  EXPECT_GT(skipped, 500);
  EXPECT_EQ(skipper->skip_frame, double(!clocked.game->draw_enabled()));
}

TEST(FrameSkip, DebugTextOnlyWhileDebugIsOn) {
  ClockedGame clocked(engine::Platform::android);
  clocked.game->set_fps(60, 143.7);
  auto* skipper = clocked.game->create<BRL_FrameSkip_obj>(0, 0);
  clocked.frame(16666);
  clocked.frame(16666);
  EXPECT_EQ(skipper->debug_txt, "");
  clocked.game.global().debug = 1;
  clocked.frame(16666);
  EXPECT_EQ(skipper->debug_txt.rfind("FPS/ROOM_SPEED/FPS REAL:#60/60/143#Cost: ", 0), 0u)
      << skipper->debug_txt;
  EXPECT_NE(skipper->debug_txt.find("/1#SKIP: 0"), std::string::npos) << skipper->debug_txt;
  const auto& draws = clocked.game->draw_record();
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().text, skipper->debug_txt);
  EXPECT_EQ(draws.back().x, 10);
  EXPECT_EQ(draws.back().y, 360);
  EXPECT_EQ(draws.back().xscale, 0.4);
}

namespace {
// The older skipper, past its two-second wait, fed a steady frame-rate figure.
struct OldSkipper {
  explicit OldSkipper(double fps) : clocked(engine::Platform::desktop) {
    clocked.game->set_fps(fps, fps);
    skipper = clocked.game->create<BRL_FrameSkipOld_obj>(0, 0);
    clocked.now = 2000000;  // the wait from the game's start is over
  }
  ClockedGame clocked;
  BRL_FrameSkipOld_obj* skipper;
};
}  // namespace

TEST(FrameSkipOld, HoldsBetween56AndTheRoomSpeedAndSlowsBelow) {
  struct Case {
    double fps;
    double skip_every_after_one_frame;
  };
  for (Case c : {Case{56, 61}, Case{59, 61}, Case{55, 61 - 0.1 * 0}, Case{60, 61}}) {
    OldSkipper old(c.fps);
    old.clocked.frame(16666);
    // One sample moves the mean only a sixtieth of the way: 55 still averages above 56.
    EXPECT_NEAR(old.skipper->skip_every, c.skip_every_after_one_frame, 1e-9) << c.fps;
  }
  OldSkipper low(0);
  low.clocked.frame(16666);  // mean (59 x 60 + 0) / 60 = 59: holds
  EXPECT_NEAR(low.skipper->skip_every, 61, 1e-9);
}

TEST(FrameSkipOld, TenLowFramesStartSkippingAtCheckat59) {
  OldSkipper old(30);
  for (int k = 0; k < 700; ++k) old.clocked.frame(16666);  // the window fills with 30s
  // skip_every fell 0.1 a frame once the mean was below 56, and is clamped at 2.
  EXPECT_NEAR(old.skipper->skip_every, 2, 1e-9);

  OldSkipper fresh(60);
  for (auto& v : fresh.skipper->vals) v = 50;  // a low mean from the first sample on
  fresh.clocked.game->set_fps(50, 50);
  int first_skip_checkat = -1;
  for (int k = 0; k < 80 && first_skip_checkat < 0; ++k) {
    double checkat = fresh.skipper->checkat;
    fresh.clocked.frame(16666);
    if (!fresh.clocked.game->draw_enabled()) first_skip_checkat = int(checkat);
    if (k == 8) {
      EXPECT_GT(fresh.skipper->skip_every, 60);  // nine low frames: 60.1
    }
    if (k == 9) {
      EXPECT_NEAR(fresh.skipper->skip_every, 60, 1e-9);  // ten: skipping is on
      // From here the mean holds between 56 and 60, so the period stays at 60.
      for (auto& v : fresh.skipper->vals) v = 58;
      fresh.clocked.game->set_fps(58, 58);
    }
  }
  EXPECT_EQ(first_skip_checkat, 59);
}

TEST(FrameSkipOld, AtItsFloorSkipsEveryOddFrameAndShowsItsFigure) {
  OldSkipper old(10);
  for (auto& v : old.skipper->vals) v = 10;
  old.skipper->skip_every = 2;
  for (int k = 0; k < 6; ++k) {
    double checkat = old.skipper->checkat;
    old.clocked.frame(16666);
    EXPECT_EQ(!old.clocked.game->draw_enabled(), int(checkat) % 2 == 1) << checkat;
  }
  EXPECT_EQ(old.skipper->debug_txt, "FPS/ROOM_SPEED/FPS REAL:#10/60/10#skip every: 2");
}

TEST(FrameSkipOld, WaitsTwoSecondsAfterARoomStartWithItsTextUnchanged) {
  ClockedGame clocked(engine::Platform::desktop);
  clocked.game->set_fps(20, 20);
  clocked.now = 5000000;
  auto* skipper = clocked.game->create<BRL_FrameSkipOld_obj>(0, 0);
  skipper->on_room_start();  // the wait counts from now
  for (int k = 0; k < 119; ++k) clocked.frame(16666);  // 1.98 seconds
  EXPECT_EQ(skipper->debug_txt, "");
  EXPECT_EQ(skipper->checkat, 0);
  EXPECT_TRUE(clocked.game->draw_enabled());
  clocked.frame(16666);
  clocked.frame(16666);
  EXPECT_EQ(skipper->checkat, 1);
  EXPECT_EQ(skipper->debug_txt, "FPS/ROOM_SPEED/FPS REAL:#20/60/20#skip every: 0");
}
