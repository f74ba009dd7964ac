/*
 * Checks what the level controller draws on the GUI layer by comparing recorded draw calls with
 * expected positions, sizes, colours and texts. Screen builds a game whose controller has idle
 * hold and step handlers and stopped timers, so the values a test writes to Globals are still in
 * place when draw() runs one frame. A run in progress brings up the HUD, a completed level the
 * game-over panel, the logo the title texts, and the debug flag an overlay on top. Several tests
 * pick calls by index, so drawing order is part of what they fix.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/controls/logos.hpp"
#include "game/controller/controller.hpp"
#include "support/fake_online.hpp"
#include "support/game_fixture.hpp"

using engine::DrawCall;
using flarnwick::Controller_obj;
using flarnwick::Globals;
using testing_support::FakeOnline;
using testing_support::TestGame;
using testing_support::TestGameOptions;

namespace {

using Kind = DrawCall::Kind;

// A level controller that only draws: its hold and step would change what the frame shows.
class Drawing_Controller_obj : public Controller_obj {
  ENGINE_CLASS(Drawing_Controller_obj, Controller_obj)
 public:
  void on_global_hold() override {}
  // A released step would take a scroll speed of 0.01 down to 0, and the speed box would turn from
  // yellow to red before it was drawn.
  void on_step() override {}
};

// A plain room with a level controller whose timers are switched off, drawn at a GUI scale.
struct Screen {
  explicit Screen(double scale = 1, TestGameOptions options = {}) : game(sized(options, scale)) {
    controller = game->create<Drawing_Controller_obj>(0, 0);
    // Must follow creation, which is what starts timers. Left running, the controller would add
    // its own buttons after half a second.
    for (int t : {2, 4, 6}) controller->set_timer(t, 0);
    game.global().scaleX = scale;
    game.global().scaleY = scale;
  }
  // Static because it runs in the initializer list, before the game exists: the window size has to
  // be in the options when the game is built. A scale of 2 gives 2048 by 1152.
  static TestGameOptions sized(TestGameOptions options, double scale) {
    options.window_width = int(1024 * scale);
    options.window_height = int(576 * scale);
    return options;
  }
  // Sets the run state of the start of a run.
  void run_start() {
    Globals& g = game.global();
    g.level_has_started = 1;
    g.level_completed = 0;
    g.level_on = 1;
    g.bgspeed = 0;
    g.multiplier = 1;
    g.bonus_counter = 1;
    g.level_progress = 0;
    g.distance_moved = 0;
    g.player_score = 0;
  }
  // Sets only the flags and the two inputs of the final sum. High score, player name and login are
  // left for each test to choose.
  void game_over(double points, double distance) {
    Globals& g = game.global();
    g.level_has_started = 0;
    g.level_completed = 1;
    g.player_score = points;
    g.distance_moved = distance;
  }
  FakeOnline& fake_online() {
    auto online = std::make_unique<FakeOnline>();
    // Kept so that the test can still change the fake after the game has taken ownership. The
    // returned reference is valid only while the game holds this client.
    FakeOnline* fake = online.get();
    game->set_online(std::move(online));
    return *fake;
  }
  // The GUI-layer draw calls of the next frame.
  std::vector<DrawCall> draw() {
    game.frames(1);
    // The calls are copied out, so a result stays valid after later frames. Calls on other layers,
    // such as those for room objects, are dropped, which lets tests expect exact counts.
    std::vector<DrawCall> out;
    for (const DrawCall& c : game->draw_record()) {
      if (c.layer == engine::Layer::gui) out.push_back(c);
    }
    return out;
  }
  TestGame game;
  Controller_obj* controller = nullptr;
};

// Returns the first exact match as a pointer into the given vector, so the vector must outlive the
// pointer. Where several texts read the same, drawing order decides which one is found.
const DrawCall* text_call(const std::vector<DrawCall>& calls, const std::string& text) {
  for (const DrawCall& c : calls) {
    if (c.kind == Kind::text && c.text == text) return &c;
  }
  return nullptr;
}

// Keeps the drawing order, which the tests rely on when they index the result. The pointers refer
// to the caller's vector, so that vector has to be held in a variable.
std::vector<const DrawCall*> of_kind(const std::vector<DrawCall>& calls, Kind kind) {
  std::vector<const DrawCall*> out;
  for (const DrawCall& c : calls) {
    if (c.kind == kind) out.push_back(&c);
  }
  return out;
}

bool has_text_at(const std::vector<DrawCall>& calls, double x, double y) {
  for (const DrawCall& c : calls) {
    if (c.kind == Kind::text && c.x == x && c.y == y) return true;
  }
  return false;
}

const engine::Colour kPaleRed = engine::merge_colour(engine::kRed, engine::kWhite, 0.5);
const engine::Colour kPaleYellow = engine::merge_colour(engine::kYellow, engine::kWhite, 0.5);

}  // namespace

TEST(Hud, AtTheStartOfARunTheSeventeenElementsShowRedSpeedFullBonusAndEmptyLevel) {
  Screen screen;
  screen.run_start();
  screen.game.global().high_score = 777;
  auto calls = screen.draw();
  ASSERT_EQ(calls.size(), 20u);  // 6 sprites, 4 rectangles, 10 texts

  // Index 0 is the background strip, 1 the pause icon and 2 the speed box. The remaining three
  // must stay untinted.
  auto sprites = of_kind(calls, Kind::sprite);
  ASSERT_EQ(sprites.size(), 6u);
  EXPECT_EQ(sprites[0]->sprite->name, "GUI_bg_spr");
  EXPECT_DOUBLE_EQ(sprites[0]->alpha, 0.9);
  EXPECT_EQ(sprites[1]->sprite->name, "Button_Pause_spr");
  EXPECT_DOUBLE_EQ(sprites[1]->x, 976);
  EXPECT_DOUBLE_EQ(sprites[1]->alpha, 0.8);
  EXPECT_EQ(sprites[2]->colour, kPaleRed);  // the speed box
  for (int k = 3; k < 6; ++k) EXPECT_EQ(sprites[k]->colour, engine::kWhite);

  auto bars = of_kind(calls, Kind::rectangle);
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_EQ(bars[0]->colour, engine::kDarkGrey);
  EXPECT_EQ(bars[1]->colour, engine::kDarkGrey);
  EXPECT_EQ(bars[2]->colour, engine::kGreen);
  EXPECT_DOUBLE_EQ(bars[2]->x2, 306);  // full bonus bar
  // With no progress the bar has no width, so its left and right ends coincide.
  EXPECT_DOUBLE_EQ(bars[3]->x, 862);
  EXPECT_DOUBLE_EQ(bars[3]->x2, 862);  // empty level bar

  struct Text {
    const char* text;
    double x, y, scale;
    engine::Colour colour;
  };
  // Three texts read "0" here. The lookup finds the first one drawn, which must be the speed at x
  // 112; the distance is checked by its place and the score as the final call.
  for (Text t :
       {Text{"SPEED", 112, 7, 0.45, engine::kWhite}, Text{"LEVEL", 912, 7, 0.45, engine::kWhite},
        Text{"0", 112, 27, 0.7, engine::kBlack}, Text{"x 1", 256, 24, 0.7, engine::kBlack},
        Text{"1", 912, 24, 0.7, engine::kBlack},
        Text{"High score 777", 512, 6, 0.32, engine::kBlack}}) {
    const DrawCall* c = text_call(calls, t.text);
    ASSERT_NE(c, nullptr) << t.text;
    EXPECT_DOUBLE_EQ(c->x, t.x) << t.text;
    EXPECT_DOUBLE_EQ(c->y, t.y) << t.text;
    EXPECT_DOUBLE_EQ(c->xscale, t.scale) << t.text;
    EXPECT_EQ(c->colour, t.colour) << t.text;
    EXPECT_EQ(c->halign, engine::HAlign::centre) << t.text;
    EXPECT_EQ(c->valign, engine::VAlign::top) << t.text;
  }
  // The distance and the score both read 0.
  EXPECT_TRUE(has_text_at(calls, 768, 27));
  const DrawCall* score = &calls.back();
  EXPECT_EQ(score->text, "0");
  EXPECT_DOUBLE_EQ(score->y, 17);
  EXPECT_DOUBLE_EQ(score->xscale, 1);
}

TEST(Hud, TheSpeedBoxTintFollowsTheUnroundedScrollSpeed) {
  struct Case {
    double level_on, bgspeed;
    engine::Colour tint;
    const char* shown;
  };
  // Up to the level minus one the box is red, up to the level itself yellow, and above that white.
  // The number is rounded but the tint is not: at level 3, 2.6 and 3.4 both show 3 yet give yellow
  // and white. 4.5 shows as 5, so a half rounds up.
  const std::vector<Case> cases{
      {1, 0, kPaleRed, "0"},          {1, 0.01, kPaleYellow, "0"},   {1, 1, kPaleYellow, "1"},
      {1, 1.01, engine::kWhite, "1"}, {3, 2, kPaleRed, "2"},         {3, 2.6, kPaleYellow, "3"},
      {3, 3.4, engine::kWhite, "3"},  {5, 4, kPaleRed, "4"},         {5, 4.5, kPaleYellow, "5"},
      {5, 5, kPaleYellow, "5"},       {5, 5.2, engine::kWhite, "5"},
  };
  for (const Case& c : cases) {
    Screen screen;
    screen.run_start();
    screen.game.global().level_on = c.level_on;
    // Keeps progress in line with the level, for example 400 for level 5.
    screen.game.global().level_progress = 100 * (c.level_on - 1);
    screen.game.global().bgspeed = c.bgspeed;
    auto calls = screen.draw();
    auto sprites = of_kind(calls, Kind::sprite);
    ASSERT_EQ(sprites.size(), 6u);
    EXPECT_EQ(sprites[2]->colour, c.tint) << c.level_on << " " << c.bgspeed;
    const DrawCall* speed = nullptr;
    for (const DrawCall& d : calls) {
      // Looked up by position because the level number can read the same, as with "5" at level 5.
      if (d.kind == Kind::text && d.x == 112 && d.y == 27) speed = &d;
    }
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->text, c.shown) << c.level_on << " " << c.bgspeed;
  }
}

TEST(Hud, TheLevelBarIsFullAtProgressThousand) {
  Screen screen;
  screen.run_start();
  screen.game.global().level_on = 10;
  screen.game.global().level_progress = 1000;
  auto bars_calls = screen.draw();
  auto bars = of_kind(bars_calls, Kind::rectangle);
  ASSERT_EQ(bars.size(), 4u);
  // Progress of 1000 is 100 beyond the start of level 10 at 900, and the bar is then 100 wide.
  EXPECT_DOUBLE_EQ(bars[3]->x2 - bars[3]->x, 100);
}

TEST(GameOverPanel, ReadsAsASumOfPointsAndTenTimesTheRoundedDistance) {
  Screen screen;
  screen.game_over(1230, 45.4);
  auto calls = screen.draw();
  auto sprites = of_kind(calls, Kind::sprite);
  // A single sprite also shows that the HUD's six are absent, so the panel takes the HUD's place.
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_EQ(sprites[0]->sprite->name, "Box_512x256_spr");
  EXPECT_DOUBLE_EQ(sprites[0]->xscale, 1.5);
  EXPECT_DOUBLE_EQ(sprites[0]->yscale, 1.4);

  struct Text {
    const char* text;
    double x, y;
    engine::HAlign align;
  };
  // 45.4 is rounded before it is multiplied, giving 450 rather than 454, and 1230 + 450 = 1680.
  // The # separates two lines within one text.
  for (Text t : {Text{"Score", 200, 100, engine::HAlign::left},
                 Text{"Distance  -  45 x 10", 200, 140, engine::HAlign::left},
                 Text{"GAME OVER", 512, 16, engine::HAlign::centre},
                 Text{"FINAL SCORE#1680", 512, 192, engine::HAlign::centre},
                 Text{"1230", 800, 100, engine::HAlign::right},
                 Text{"450", 800, 140, engine::HAlign::right}}) {
    const DrawCall* c = text_call(calls, t.text);
    ASSERT_NE(c, nullptr) << t.text;
    EXPECT_DOUBLE_EQ(c->x, t.x) << t.text;
    EXPECT_DOUBLE_EQ(c->y, t.y) << t.text;
    EXPECT_EQ(c->halign, t.align) << t.text;
    EXPECT_EQ(c->colour, engine::kBlack) << t.text;
  }
}

TEST(GameOverPanel, TheRankingLinesFollowTheBuildAndTheLogin) {
  struct Case {
    const char* name;
    engine::Platform platform;
    bool logged_in;
    const char* heading;  // at y 292; nullptr: nothing there
    const char* line;     // at y 320
  };
  // Windows 8 is marked as logged in and still shows only the local score, so the platform
  // outranks the login. In the second case the player isn't among the 57 entries and is placed
  // just after them, at 58.
  const std::vector<Case> cases{
      {"(a) Windows 8 app", engine::Platform::win8, true, nullptr, "Your high score : 2000"},
      {"(b) logged in, name absent of 57", engine::Platform::android, true, "YOUR ONLINE RANKING",
       "58. Ann  -  2000"},
      {"(c) logged out", engine::Platform::desktop, false, "ONLINE RANKING NOT AVAILABLE",
       "Your high score : 2000"},
  };
  for (const Case& c : cases) {
    Screen screen(1, TestGameOptions::on(c.platform));
    FakeOnline& online = screen.fake_online();
    online.is_logged_in = c.logged_in;
    online.fill(57);
    screen.game.global().player_name = "123456Ann";
    screen.game.global().high_score = 2000;
    screen.game_over(100, 1);
    auto calls = screen.draw();
    // The place is tested even when no heading is expected, so a stray heading on Windows 8 would
    // fail as well.
    EXPECT_EQ(has_text_at(calls, 512, 292), c.heading != nullptr) << c.name;
    if (c.heading) {
      const DrawCall* heading = text_call(calls, c.heading);
      ASSERT_NE(heading, nullptr) << c.name;
      EXPECT_DOUBLE_EQ(heading->y, 292);
      EXPECT_DOUBLE_EQ(heading->xscale, 0.6);
    }
    const DrawCall* line = text_call(calls, c.line);
    ASSERT_NE(line, nullptr) << c.name;
    EXPECT_DOUBLE_EQ(line->y, 320);
    EXPECT_DOUBLE_EQ(line->xscale, 0.7);
  }
}

TEST(GameOverPanel, TheOwnRankIsLookedUpUnderTheWholeNameAndShownWithoutTheDigits) {
  Screen screen(1, TestGameOptions::on(engine::Platform::android));
  FakeOnline& online = screen.fake_online();
  online.is_logged_in = true;
  online.fill(9);
  // Index 4 is the fifth entry, hence rank 5. The stored key holds the full name with its digits,
  // so a lookup under the shortened name would miss it, while the drawn line shows only "Ann".
  online.entries[4].first = "Guest_123456Ann";
  screen.game.global().player_name = "123456Ann";
  screen.game.global().high_score = 42;
  screen.game_over(0, 0);
  auto calls = screen.draw();
  EXPECT_NE(text_call(calls, "5. Ann  -  42"), nullptr);
  EXPECT_EQ(screen.controller->p_name, "Ann");
  // With no copy of the leaderboard yet the client answers 0: rank 1.
  online.board_defined = false;
  EXPECT_NE(text_call(screen.draw(), "1. Ann  -  42"), nullptr);
}

TEST(TitleTexts, ShowTheNameAndLastScoreOrTheLocalBoxOnBrowserAndWindows8) {
  for (auto platform : {engine::Platform::desktop, engine::Platform::win8}) {
    Screen screen(1, TestGameOptions::on(platform));
    // The title texts depend on this logo being present; no run or result is set up here.
    screen.game->create<flarnwick::FK_Logo_obj>(512, 160);
    Globals& g = screen.game.global();
    g.player_name = "123456Ann";
    g.last_score = 310;
    g.high_score = 900;
    std::vector<DrawCall> calls;
    for (const DrawCall& c : screen.draw()) calls.push_back(c);
    const DrawCall* version = text_call(calls, "v1.0.9");
    ASSERT_NE(version, nullptr);
    EXPECT_DOUBLE_EQ(version->x, 988);
    EXPECT_DOUBLE_EQ(version->xscale, 0.4);
    if (platform == engine::Platform::win8) {
      EXPECT_NE(text_call(calls, "HIGH SCORE#900"), nullptr);
      EXPECT_NE(text_call(calls, "LAST SCORE#310"), nullptr);
      // The box is the only sprite on the GUI layer, so the logo itself isn't drawn there.
      ASSERT_EQ(of_kind(calls, Kind::sprite).size(), 1u);
      EXPECT_EQ(of_kind(calls, Kind::sprite)[0]->sprite->name, "Box_192x256_spr");
    } else {
      const DrawCall* name = text_call(calls, "Ann");
      ASSERT_NE(name, nullptr);
      EXPECT_DOUBLE_EQ(name->y, 256);
      EXPECT_NE(text_call(calls, "Last score : 310"), nullptr);
    }
  }
}

TEST(Panels, NothingIsDrawnWithoutARunAResultOrTheLogo) {
  Screen screen;
  // An empty result also means the exact counts in the other tests hold nothing but the panel they
  // set up.
  EXPECT_TRUE(screen.draw().empty());
}

TEST(DebugOverlay, TwentyTwoLinesOverEveryPanelAtFixedPixels) {
  // Panel 0 has nothing beneath the overlay, 1 the HUD and 2 the game-over panel.
  for (int panel = 0; panel < 3; ++panel) {
    Screen screen;
    if (panel == 1) screen.run_start();
    if (panel == 2) screen.game_over(10, 1);
    screen.game.global().debug = 1;
    screen.game.global().player_name = "123456Ann";
    auto calls = screen.draw();
    ASSERT_GE(calls.size(), 2u);
    // The size check above guards this index, since subtracting 2 from a smaller unsigned size
    // would wrap round. Being the last two calls puts the box and its text above the rest.
    const DrawCall& box = calls[calls.size() - 2];
    const DrawCall& text = calls.back();
    EXPECT_EQ(box.kind, Kind::rectangle);
    EXPECT_DOUBLE_EQ(box.x, 8);
    EXPECT_DOUBLE_EQ(box.y2, 500);
    EXPECT_DOUBLE_EQ(box.alpha, 0.5);
    EXPECT_EQ(box.colour, engine::kBlack);
    EXPECT_EQ(text.kind, Kind::text);
    EXPECT_DOUBLE_EQ(text.x, 16);
    EXPECT_DOUBLE_EQ(text.y, 32);
    EXPECT_DOUBLE_EQ(text.xscale, 0.4);
    EXPECT_DOUBLE_EQ(text.alpha, 1);
    EXPECT_EQ(text.colour, engine::kWhite);
    EXPECT_EQ(text.halign, engine::HAlign::left);
    // 21 separators make 22 lines.
    EXPECT_EQ(std::count(text.text.begin(), text.text.end(), '#'), 21);
    // rfind with position 0 tests only the beginning, so the frame rate that follows may be any
    // number.
    EXPECT_EQ(text.text.rfind("Debug info#Player name : 123456Ann#FPS : ", 0), 0u);
  }
}

TEST(GuiScale, EverythingDoublesOnA2048By1152LayerWhileTheOverlayKeepsItsPlace) {
  auto frame = [](double scale) {
    Screen screen(scale);
    screen.run_start();
    screen.game.global().debug = 1;
    // Half a bar makes its right end depend on the counter, so the computed width has to scale
    // along with the fixed positions.
    screen.game.global().bonus_counter = 0.5;
    return screen.draw();
  };
  auto normal = frame(1), doubled = frame(2);
  ASSERT_EQ(normal.size(), doubled.size());
  // Leaves out the last two calls, the overlay. Adding 2 on the left avoids an unsigned
  // subtraction that would wrap on a short list.
  for (std::size_t k = 0; k + 2 < normal.size(); ++k) {
    EXPECT_DOUBLE_EQ(doubled[k].x, 2 * normal[k].x) << k;
    EXPECT_DOUBLE_EQ(doubled[k].y, 2 * normal[k].y) << k;
    // Rectangles are compared by their second corner, while sprites and texts are compared by
    // their scale factors.
    if (normal[k].kind != Kind::rectangle) {
      EXPECT_DOUBLE_EQ(doubled[k].xscale, 2 * normal[k].xscale) << k;
      EXPECT_DOUBLE_EQ(doubled[k].yscale, 2 * normal[k].yscale) << k;
    } else {
      EXPECT_DOUBLE_EQ(doubled[k].x2, 2 * normal[k].x2) << k;
      EXPECT_DOUBLE_EQ(doubled[k].y2, 2 * normal[k].y2) << k;
    }
  }
  // The overlay has to keep the same pixels at both scales, so these values are compared without
  // the factor of 2.
  for (std::size_t k = normal.size() - 2; k < normal.size(); ++k) {
    EXPECT_DOUBLE_EQ(doubled[k].x, normal[k].x);
    EXPECT_DOUBLE_EQ(doubled[k].y, normal[k].y);
    EXPECT_DOUBLE_EQ(doubled[k].xscale, normal[k].xscale);
    EXPECT_DOUBLE_EQ(doubled[k].x2, normal[k].x2);
  }
}
