/*
 * Checks the life of the two floating text classes, from creation through a fixed wait and a fade
 * to removal, and how they are drawn. One table drives both classes: each row carries TextView
 * functions for the fields that engine::Instance does not have. Timing is counted in whole frames,
 * so a change of one frame in the wait or the fade shows up. The drawing tests run frames first
 * and then read the game's draw record.
 */
#include <gtest/gtest.h>

#include "game/texts/texts.hpp"
#include "support/game_fixture.hpp"

namespace {

using flarnwick::Text_Info_obj;
using flarnwick::Text_obj;
using testing_support::TestGame;

// Fields every kind of text shares, read the same way from either class.
template <class T>
struct TextView {
  // The casts are unchecked, so T must be the real class of the instance. A table row must
  // therefore name the same class in `cls` and in its three functions.
  static double alpha(engine::Instance& i) { return static_cast<T&>(i).alpha; }
  static double scale(engine::Instance& i) { return static_cast<T&>(i).scale; }
  static void set_scale(engine::Instance& i, double s) { static_cast<T&>(i).scale = s; }
};

struct FadeCase {
  const char* kind;
  const engine::ClassInfo* cls;
  int wait;             // frames before the first firing
  double rise_waiting;  // vertical speed while waiting
  double rise_fading;   // vertical speed while fading
  double creator_scale;
  // The scale grows by 0.02 a firing and 49 firings come before the last drawn frame, so this is
  // creator_scale + 0.98: 0.6 gives 1.58.
  double last_scale;  // in the last frame drawn
  double (*alpha)(engine::Instance&);
  double (*scale)(engine::Instance&);
  void (*set_scale)(engine::Instance&, double);
};

// An announcement stands still and starts to rise only with its fade, while a pop-up rises at the
// same speed from the start. Two scales for each kind show that the growth is added to the
// creator's scale and does not multiply it.
const FadeCase kFadeCases[] = {
    {"announcement", &Text_Info_obj::static_class(), 180, 0, -4, 1, 1.98,
     TextView<Text_Info_obj>::alpha, TextView<Text_Info_obj>::scale,
     TextView<Text_Info_obj>::set_scale},
    {"announcement", &Text_Info_obj::static_class(), 180, 0, -4, 1.8, 2.78,
     TextView<Text_Info_obj>::alpha, TextView<Text_Info_obj>::scale,
     TextView<Text_Info_obj>::set_scale},
    {"pop-up", &Text_obj::static_class(), 30, -2, -2, 0.6, 1.58, TextView<Text_obj>::alpha,
     TextView<Text_obj>::scale, TextView<Text_obj>::set_scale},
    {"pop-up", &Text_obj::static_class(), 30, -2, -2, 2, 2.98, TextView<Text_obj>::alpha,
     TextView<Text_obj>::scale, TextView<Text_obj>::set_scale},
};

// A text made between frames fires first in frame `wait` and is removed by its 50th firing, in
// frame wait + 49: it stands `wait` frames and fades over 50.
TEST(FloatingTexts, WaitThenFadeOverExactlyFiftyFirings) {
  for (const FadeCase& c : kFadeCases) {
    SCOPED_TRACE(std::string(c.kind) + " at scale " + std::to_string(c.creator_scale));
    TestGame game;
    engine::Instance* text = game->create(*c.cls, 400, 300);
    c.set_scale(*text, c.creator_scale);
    // The text is gone by the end of the test, so it is looked up by id after each batch of frames
    // and an old pointer is not trusted.
    const engine::InstanceId id = text->id();
    // Stops one frame short of the first firing, where nothing may have faded or grown yet. A
    // pop-up has run 29 frames by then and stands at 300 - 2 * 29 = 242.
    game.frames(c.wait - 1);
    text = game->find(id);
    ASSERT_NE(text, nullptr);
    EXPECT_DOUBLE_EQ(c.alpha(*text), 1);
    EXPECT_DOUBLE_EQ(c.scale(*text), c.creator_scale);
    EXPECT_DOUBLE_EQ(text->vspeed, c.rise_waiting);
    EXPECT_DOUBLE_EQ(text->y, 300 + c.rise_waiting * (c.wait - 1));
    game.frames(1);  // first firing
    text = game->find(id);
    ASSERT_NE(text, nullptr);
    // Each firing takes 0.02 off the opacity. That step has no exact binary form and the error
    // adds up, hence the tolerance here and below.
    EXPECT_NEAR(c.alpha(*text), 0.98, 1e-9);
    EXPECT_DOUBLE_EQ(text->vspeed, c.rise_fading);
    game.frames(48);  // 49th firing: the last frame drawn
    text = game->find(id);
    ASSERT_NE(text, nullptr);
    EXPECT_NEAR(c.alpha(*text), 0.02, 1e-9);
    EXPECT_NEAR(c.scale(*text), c.last_scale, 1e-9);
    game.frames(1);  // 50th firing
    EXPECT_FALSE(game->exists(id));
  }
}

TEST(FloatingTexts, KeepTheirXWhileTheWorldScrolls) {
  TestGame game;
  game.global().bgspeed = 6;
  auto* popup = game->create<Text_obj>(400, 300);
  game.frames(20);
  EXPECT_DOUBLE_EQ(popup->x, 400);
  // Twenty frames at 2 pixels up: 300 - 40 = 260. The scroll speed of 6 must leave x alone.
  EXPECT_DOUBLE_EQ(popup->y, 260);
}

TEST(FloatingTexts, ShowHelloWorldUntilACreatorSetsATextAndDrawCentredInBlack) {
  TestGame game;
  auto* info = game->create<Text_Info_obj>(300, 200);
  auto* popup = game->create<Text_obj>(600, 400);
  popup->mytxt = "300";
  popup->scale = 0.6;
  EXPECT_EQ(info->mytxt, "hello world");
  game.frames(1);
  int texts = 0;
  for (const engine::DrawCall& call : game->draw_record()) {
    // The record holds the whole frame, so other kinds of draw call are passed over.
    if (call.kind != engine::DrawCall::Kind::text) continue;
    ++texts;
    EXPECT_EQ(call.layer, engine::Layer::world);
    EXPECT_EQ(call.colour, engine::kBlack);
    EXPECT_EQ(call.halign, engine::HAlign::centre);
    EXPECT_EQ(call.valign, engine::VAlign::middle);
    EXPECT_DOUBLE_EQ(call.alpha, 1);
    if (call.text == "300") {
      EXPECT_DOUBLE_EQ(call.xscale, 0.6);
      EXPECT_DOUBLE_EQ(call.yscale, 0.6);
    } else {
      EXPECT_EQ(call.text, "hello world");
    }
  }
  // Without this count the loop would pass even if no text had been drawn.
  EXPECT_EQ(texts, 2);
}

TEST(FloatingTexts, SetTheDrawOpacityBackToOne) {
  TestGame game;
  auto* popup = game->create<Text_obj>(600, 400);
  // Past the pop-up's wait of 30 frames, so it is drawn with an opacity below 1.
  game.frames(40);  // ten firings into the fade
  bool seen = false;
  for (const engine::DrawCall& call : game->draw_record()) {
    if (call.kind == engine::DrawCall::Kind::text) {
      EXPECT_NEAR(call.alpha, popup->alpha, 1e-9);
      seen = true;
    }
  }
  EXPECT_TRUE(seen);
  // The opacity is state shared by all drawing. If a fading text left its own value there,
  // whatever is drawn next would fade too.
  EXPECT_DOUBLE_EQ(game->draw_state().alpha, 1);
}

}  // namespace
