/*
 * Checks the buttons and logos of the title and game-over screens. Pointer tests send presses and
 * releases through frames to show when the shared button base activates; the others call
 * on_user_event_0() directly, which is the activation itself. Effects appear at different times:
 * title controls vanish within the call, room changes and quitting take a frame, and a new run
 * starts 60 frames later. A control may remove itself at creation or afterwards, so tests hold on
 * to its id and look it up again once frames have passed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/controls/button.hpp"
#include "frontend/controls/logos.hpp"
#include "frontend/controls/start_controls.hpp"
#include "frontend/controls/title_controls.hpp"
#include "game/controller/controller.hpp"
#include "game/player/player.hpp"
#include "game/texts/texts.hpp"
#include "support/game_fixture.hpp"

using flarnwick::BRL_Logo_obj;
using flarnwick::Button_Help_obj;
using flarnwick::Button_Main_Menu_obj;
using flarnwick::Button_Options_obj;
using flarnwick::Button_par;
using flarnwick::Button_Quit_obj;
using flarnwick::Button_Start_obj;
using flarnwick::Controller_obj;
using flarnwick::FK_Logo_obj;
using flarnwick::Player_obj;
using testing_support::TestGame;
using testing_support::TestGameOptions;

namespace {

// A control that only counts its activations.
class Counting_Button_obj : public Button_par {
  ENGINE_CLASS(Counting_Button_obj, Button_par)
 public:
  int activations = 0;
  // The base runs first so that its own setup cannot replace the look set here. The arguments are
  // the label, the body colour and the label colour.
  void on_create() override {
    Button_par::on_create();
    set_look("Count", engine::kYellow, engine::kBlack);
  }
  void on_user_event_0() override { ++activations; }
};

int count_of(const std::vector<std::string>& list, const std::string& item) {
  return int(std::count(list.begin(), list.end(), item));
}

// Pointer moves in room coordinates, one frame each.
struct Pointer {
  // Held by reference, so the game has to outlive this helper.
  TestGame& game;
  // The frame after the conversion lets the game handle the event; without it, a press followed at
  // once by a release would fall into the same frame.
  void press(double x, double y) {
    auto [wx, wy] = game.room_to_window(x, y);
    game.press(wx, wy);
    game.frames(1);
  }
  void move(double x, double y) {
    auto [wx, wy] = game.room_to_window(x, y);
    game.move(wx, wy);
    game.frames(1);
  }
  void release(double x, double y) {
    auto [wx, wy] = game.room_to_window(x, y);
    game.release(wx, wy);
    game.frames(1);
  }
};

// Searches the record of the latest frame and returns a pointer into it, or null. The pointer must
// be fetched again after another frame. The sprite is tested for null before its name is read.
const engine::DrawCall* first_sprite_of(const engine::Game& game, const std::string& sprite) {
  for (const auto& call : game.draw_record()) {
    if (call.kind == engine::DrawCall::Kind::sprite && call.sprite && call.sprite->name == sprite) {
      return &call;
    }
  }
  return nullptr;
}

const engine::DrawCall* first_text(const engine::Game& game, const std::string& text) {
  for (const auto& call : game.draw_record()) {
    if (call.kind == engine::DrawCall::Kind::text && call.text == text) return &call;
  }
  return nullptr;
}

// Enters the main room of the real room list directly.
void enter_main_room(TestGame& game) {
  game->goto_room("Main_room");
  // The switch happens during this frame, not in goto_room() itself.
  game.frames(1);
  ASSERT_EQ(game->room_name(), "Main_room");
}

}  // namespace

TEST(ControlClass, APressYieldsOneActivationOnlyWhenItBothStartsAndEndsOnTheControl) {
  struct Step {
    char what;  // p press, m move, r release
    bool on;    // on the control or off it
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int activations;
    int release_sounds;
  };
  // A press off the control never marks it as pressed, so releasing over it does nothing. Leaving
  // a pressed control does not cancel the press, so coming back before the release still activates
  // it.
  const std::vector<Case> cases{
      {"press and release on it", {{'p', true}, {'r', true}}, 1, 1},
      {"press on it, release elsewhere", {{'p', true}, {'m', false}, {'r', false}}, 0, 0},
      {"press elsewhere, release on it", {{'p', false}, {'m', true}, {'r', true}}, 0, 0},
      {"press, off and back on, release on it",
       {{'p', true}, {'m', false}, {'m', true}, {'r', true}},
       1,
       1},
  };
  for (const Case& c : cases) {
    TestGame game;
    auto* button = game->create<Counting_Button_obj>(500, 400);
    Pointer pointer{game};
    for (const Step& s : c.steps) {
      // The point 500, 400 is where the control was created; 100, 700 is well away from it.
      double x = s.on ? 500 : 100, y = s.on ? 400 : 700;
      if (s.what == 'p') pointer.press(x, y);
      if (s.what == 'm') pointer.move(x, y);
      if (s.what == 'r') pointer.release(x, y);
    }
    const auto& played = game->audio().played();
    EXPECT_EQ(button->activations, c.activations) << c.name;
    EXPECT_EQ(count_of(played, "ButtonRelease_snd"), c.release_sounds) << c.name;
    // The press sound depends on the first step alone, whereas the release sound goes with the
    // activation.
    EXPECT_EQ(count_of(played, "ButtonPress_snd"), c.steps.front().on ? 1 : 0) << c.name;
    // Wherever the pointer is released, the control must not remain marked as pressed.
    EXPECT_EQ(button->pressed, 0) << c.name;
  }
}

TEST(ControlClass, WithSoundEffectsOffActivationWorksSilently) {
  TestGame game;
  // The setting is switched off before the press, so both the press and the release sound have to
  // be missing.
  game.global().soundfx_enabled = 0;
  auto* button = game->create<Counting_Button_obj>(500, 400);
  Pointer pointer{game};
  pointer.press(500, 400);
  pointer.release(500, 400);
  EXPECT_EQ(button->activations, 1);
  EXPECT_TRUE(game->audio().played().empty());
}

TEST(ControlClass, AHeldControlIsDrawnDarkenedUntilTheReleaseAnywhere) {
  TestGame game;
  auto* button = game->create<Counting_Button_obj>(500, 400);
  Pointer pointer{game};
  pointer.press(500, 400);
  // Moving off the control keeps it pressed, so it is still drawn in the halved colour although
  // the pointer is elsewhere.
  pointer.move(100, 700);
  EXPECT_EQ(button->pressed, 1);
  const auto* body = first_sprite_of(*game, "Button_spr");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->colour, engine::halve_colour(engine::kYellow));
  pointer.release(100, 700);
  EXPECT_EQ(button->pressed, 0);
  // The release ran another frame, so the earlier pointer into the draw record may no longer be
  // valid.
  body = first_sprite_of(*game, "Button_spr");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->colour, engine::kYellow);
}

TEST(ControlClass, TheLabelIsCentredAtSevenTenthsOfTheImageScaleAndItsSettingsStay) {
  TestGame game;
  auto* button = game->create<Counting_Button_obj>(500, 400);
  button->image_xscale = 1.2;
  button->image_yscale = 0.8;
  game.frames(1);
  const auto* label = first_text(*game, "Count");
  ASSERT_NE(label, nullptr);
  // The label follows each axis separately: 0.7 * 1.2 = 0.84 across and 0.7 * 0.8 = 0.56 down.
  EXPECT_DOUBLE_EQ(label->xscale, 0.7 * 1.2);
  EXPECT_DOUBLE_EQ(label->yscale, 0.7 * 0.8);
  EXPECT_EQ(label->halign, engine::HAlign::centre);
  EXPECT_EQ(label->valign, engine::VAlign::middle);
  EXPECT_EQ(label->colour, engine::kBlack);
  // Read after the frame: the control does not restore alignment, colour or font, so whatever
  // draws text next inherits them unless it sets its own.
  const engine::DrawState& state = game->draw_state();
  EXPECT_EQ(state.halign, engine::HAlign::centre);
  EXPECT_EQ(state.valign, engine::VAlign::middle);
  EXPECT_EQ(state.colour, engine::kBlack);
  EXPECT_TRUE(state.font_set);
}

TEST(ControlClass, AControlThatRemovedItselfAtCreationIsNeitherDrawnNorPressed) {
  TestGame game;  // neither a run nor a result: the main-menu control removes itself
  auto* menu = game->create<Button_Main_Menu_obj>(500, 400);
  // Checked before any frame runs, while the pointer returned by create() can still be read.
  EXPECT_FALSE(menu->alive());
  Pointer pointer{game};
  // Pressing where the control would have been must not even play the press sound.
  pointer.press(500, 400);
  EXPECT_EQ(first_sprite_of(*game, "Button_spr"), nullptr);
  EXPECT_TRUE(game->audio().played().empty());
}

TEST(StartControl, ReadsFlyAgainAfterARunAndStartOtherwise) {
  // The global is set before the control is created, because the label is chosen at creation.
  for (auto [completed, label] : {std::pair{1.0, "Fly Again!"}, std::pair{0.0, "START"}}) {
    TestGame game;
    game.global().level_completed = completed;
    auto* start = game->create<Button_Start_obj>(832, 416);
    EXPECT_EQ(start->buttontext, label);
    EXPECT_EQ(start->buttoncolor, engine::kGreen);
  }
}

TEST(StartControl, PulseTurnsAtFirstStepAndReachesOnePointOneIn51Steps) {
  TestGame game;
  auto* start = game->create<Button_Start_obj>(832, 416);
  game.frames(1);
  EXPECT_NEAR(start->s, 0.896, 1e-9);
  EXPECT_EQ(start->tick, 1);
  // The climb from 0.896 to 1.1 takes 51 steps, which is 0.204 / 51 = 0.004 a step. After 50 of
  // them tick is still 1, and the last one turns it back to 0.
  game.frames(50);
  EXPECT_EQ(start->tick, 1);
  game.frames(1);
  EXPECT_NEAR(start->s, 1.1, 1e-9);
  EXPECT_EQ(start->tick, 0);
  EXPECT_NEAR(start->image_xscale, 1.1, 1e-9);
  EXPECT_NEAR(start->image_yscale, 1.1, 1e-9);
}

TEST(StartControl, ActivationClearsTheTitleAndSlidesFortyPixelsAFrame) {
  TestGame game;
  game->create<Button_Quit_obj>(192, 96);
  game->create<Button_Help_obj>(192, 288);
  game->create<Button_Options_obj>(192, 192);
  game->create<FK_Logo_obj>(512, 160);
  game->create<BRL_Logo_obj>(512, 392);
  auto* start = game->create<Button_Start_obj>(832, 416);
  // The title controls are gone as soon as this returns; no frame runs before the checks.
  start->on_user_event_0();
  EXPECT_FALSE(game->exists<Button_Quit_obj>());
  EXPECT_FALSE(game->exists<Button_Help_obj>());
  EXPECT_FALSE(game->exists<Button_Options_obj>());
  EXPECT_FALSE(game->exists<FK_Logo_obj>());
  EXPECT_FALSE(game->exists<BRL_Logo_obj>());
  game.frames(3);
  // Three frames at 40 pixels move it left from 832 to 712.
  EXPECT_DOUBLE_EQ(start->x, 832 - 3 * 40);
}

TEST(StartControl, TwoActivationsWithinASecondMakeOnePlayerOneSecondAfterTheSecond) {
  TestGame game;
  auto* start = game->create<Button_Start_obj>(832, 416);
  const engine::InstanceId start_id = start->id();
  start->on_user_event_0();
  // The first activation alone would start a run at frame 60. By now the control has slid to 832 -
  // 30 * 40 = -368, outside the view, but it still exists.
  game.frames(30);
  ASSERT_TRUE(game->exists(start_id));
  // Activating again restarts the wait, so the run begins 60 frames from here, at frame 90 and not
  // at frame 60.
  game->find<Button_Start_obj>(start_id)->on_user_event_0();
  game.frames(59);
  EXPECT_FALSE(game->exists<Player_obj>());
  EXPECT_EQ(game.global().level_has_started, 0);
  game.frames(1);
  // Exactly one player: the first activation must not create a second one. Starting the run also
  // removes the start control, checked through its id because the pointer is no longer usable.
  ASSERT_EQ(game->all(Player_obj::static_class()).size(), 1u);
  const auto* player = game->first<Player_obj>();
  EXPECT_DOUBLE_EQ(player->x, 128);
  EXPECT_GE(player->y, 256);  // placed at 256; its first step may only move it by its own motion
  EXPECT_EQ(game.global().level_has_started, 1);
  EXPECT_FALSE(game->exists(start_id));
  // Two further seconds show that no leftover timer creates another player.
  game.frames(120);
  EXPECT_EQ(game->all(Player_obj::static_class()).size(), 1u);
}

TEST(StartControl, NoRunStartsWhileOneIsGoingOrTheControlsAreAboutToBePlaced) {
  for (bool run_going : {true, false}) {
    TestGame game;
    if (run_going) {
      game.global().level_has_started = 1;
    } else {
      auto* controller = game->create<Controller_obj>(0, 0);
      // A pending placement blocks the start. 1000 frames keeps it pending well beyond the 61 that
      // are run.
      controller->set_timer(Controller_obj::kPlaceControlsTimer, 1000);
    }
    auto* start = game->create<Button_Start_obj>(832, 416);
    const engine::InstanceId start_id = start->id();
    start->on_user_event_0();
    game.frames(61);
    EXPECT_FALSE(game->exists<Player_obj>()) << run_going;
    start = game->find<Button_Start_obj>(start_id);
    ASSERT_NE(start, nullptr) << run_going;
    // The slide happens even when no run starts: 832 - 61 * 40 = -1608. The control is left in
    // place off screen instead of being removed.
    EXPECT_LT(start->x, 0) << run_going;
  }
}

TEST(MainMenuControl, ExistsOnlyDuringARunOrAfterOne) {
  struct Case {
    double started, completed;
    bool exists;
  };
  // Either flag is enough to keep the control; with both at 0 it removes itself at creation.
  for (Case c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 1, true}}) {
    TestGame game;
    game.global().level_has_started = c.started;
    game.global().level_completed = c.completed;
    auto* menu = game->create<Button_Main_Menu_obj>(224, 416);
    EXPECT_EQ(menu->alive(), c.exists) << c.started << c.completed;
    if (c.exists) {
      EXPECT_EQ(menu->buttontext, "Main Menu");
    }
  }
}

TEST(MainMenuControl, InterstitialsOnlyOnPhonesWithAdvertising) {
  struct Case {
    engine::Platform platform;
    double advertising, loaded;
    std::vector<std::string> calls;
  };
  // A loaded interstitial is shown and a new one requested, while one that is not loaded is just
  // requested. Without advertising, or on desktop, neither happens even though one is marked as
  // loaded.
  const std::vector<Case> cases{
      // The shown interstitial is used up, so the next one is asked for two frames later.
      {engine::Platform::android, 1, 1, {"interstitial_show", "interstitial_load"}},
      {engine::Platform::ios, 1, 0, {"interstitial_load"}},
      {engine::Platform::android, 0, 1, {}},
      {engine::Platform::desktop, 1, 1, {}},
  };
  for (const Case& c : cases) {
    TestGame game(TestGameOptions::real_rooms(c.platform));
    enter_main_room(game);
    // Without a result or a run the menu control would remove itself at creation.
    game.global().level_completed = 1;
    game.global().advertising_enabled = c.advertising;
    game.global().interstitial_loaded = c.loaded;
    // A copy of the log, not a reference to it: its size marks where the calls made while entering
    // the room end, so that just the later ones are compared.
    auto before = game->ads().calls();
    auto* menu = game->create<Button_Main_Menu_obj>(224, 416);
    const engine::InstanceId menu_id = menu->id();
    menu->on_user_event_0();
    game.frames(2);
    std::vector<std::string> after(game->ads().calls().begin() + long(before.size()),
                                   game->ads().calls().end());
    EXPECT_EQ(after, c.calls) << engine::platform_name(c.platform);
    EXPECT_EQ(game.global().quit_to_menu, 0) << "cleared again by the level controller";
    EXPECT_EQ(game.global().level_completed, 0);
    EXPECT_FALSE(game->exists(menu_id));
  }
}

TEST(QuitControl, ShownOnAndroidAndDesktopOnlyAndEndsTheGameOneFrameLater) {
  struct Case {
    engine::Platform platform;
    bool browser_build;
    bool shown;
  };
  // The last row shows that a browser build hides the control even on a platform that otherwise
  // has it.
  const std::vector<Case> cases{
      {engine::Platform::desktop, false, true}, {engine::Platform::android, false, true},
      {engine::Platform::ios, false, false},    {engine::Platform::win8, false, false},
      {engine::Platform::desktop, true, false},
  };
  for (const Case& c : cases) {
    TestGame game(TestGameOptions::on(c.platform));
    game.global().html5_enabled = c.browser_build;
    auto* quit = game->create<Button_Quit_obj>(192, 96);
    EXPECT_EQ(quit->alive(), c.shown) << engine::platform_name(c.platform) << c.browser_build;
    // The control removed itself, so there is nothing further to read or activate.
    if (!c.shown) continue;
    EXPECT_EQ(quit->buttontext, "Quit");
    EXPECT_EQ(quit->buttoncolor, engine::kRed);
    EXPECT_EQ(quit->textcolor, engine::kWhite);
    quit->on_user_event_0();
    // Activation merely asks for the end; the game still counts as running until the next frame.
    EXPECT_FALSE(game->ended());
    game.frames(1);
    EXPECT_TRUE(game->ended());
  }
}

TEST(TitleControls, HelpAndOptionsOpenTheirRoomsOneFrameLater) {
  struct Case {
    const engine::ClassInfo& cls;
    const char* label;
    const char* room;
  };
  for (const Case& c : {Case{Button_Help_obj::static_class(), "HELP", "Help_Room"},
                        Case{Button_Options_obj::static_class(), "Options", "Pause_room"}}) {
    TestGame game(TestGameOptions::real_rooms());
    enter_main_room(game);
    // Created from class information because the class varies by row. The cast is valid only for
    // classes derived from Button_par, so a new row has to keep to those.
    auto* control = static_cast<Button_par*>(game->create(c.cls, 192, 288));
    EXPECT_EQ(control->buttontext, c.label);
    EXPECT_EQ(control->buttoncolor, engine::kYellow);
    control->on_user_event_0();
    EXPECT_EQ(game->room_name(), "Main_room");
    game.frames(1);
    EXPECT_EQ(game->room_name(), c.room);
  }
}

TEST(MakerLogo, EachActivationOpensTheMakersAddressOnce) {
  TestGame game;
  auto* logo = game->create<BRL_Logo_obj>(512, 392);
  EXPECT_EQ(logo->buttontext, "");
  EXPECT_EQ(logo->buttoncolor, engine::kWhite);
  logo->on_user_event_0();
  // A second activation opens the address again; nothing limits it to one opening per logo.
  logo->on_user_event_0();
  const auto& urls = game.backend().opened_urls();
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[0], game->settings().maker_url);
}

TEST(ProductLogo, RocksToMinusSixInFourteenStepsAndSetsTheBackgroundDrifting) {
  TestGame game(TestGameOptions::real_rooms());
  enter_main_room(game);
  auto* logo = game->create<FK_Logo_obj>(512, 160);
  // The drift of -2 is set at creation, before any frame has run.
  EXPECT_DOUBLE_EQ(game->background_hspeed(0), -2);
  game.frames(1);
  EXPECT_DOUBLE_EQ(logo->image_angle, 0.5);
  // Each step turns by 0.5, so 13 more steps go from 0.5 to 0.5 - 6.5 = -6, where tick changes to
  // 1 and the rocking reverses.
  game.frames(13);
  EXPECT_DOUBLE_EQ(logo->image_angle, -6);
  EXPECT_EQ(logo->tick, 1);
  // The way back covers 12 degrees, from -6 to 6, in 24 steps of 0.5. These values are exact in
  // binary, so no tolerance is needed.
  game.frames(24);
  EXPECT_DOUBLE_EQ(logo->image_angle, 6);
  EXPECT_EQ(logo->tick, 0);
}

TEST(ProductLogo, TheBackKeyEndsTheGameOnAndroidOnly) {
  for (auto platform : {engine::Platform::android, engine::Platform::desktop, engine::Platform::ios,
                        engine::Platform::win8}) {
    TestGame game(TestGameOptions::on(platform));
    game->create<FK_Logo_obj>(512, 160);
    // The key is queued first and handled in the following frame.
    game.key(engine::kKeyBack);
    game.frames(1);
    EXPECT_EQ(game->ended(), platform == engine::Platform::android)
        << engine::platform_name(platform);
  }
}

TEST(ProductLogo, TheBackKeyDoesNothingWithoutTheLogo) {
  // Uses the platform on which the key does end the game, so the missing logo is the one
  // difference from the test above.
  TestGame game(TestGameOptions::on(engine::Platform::android));
  game.key(engine::kKeyBack);
  game.frames(1);
  EXPECT_FALSE(game->ended());
}
