/*
 * Draws the help and credits screens for one frame and compares their GUI draw calls with the
 * positions of a 1024 by 576 design. gui_draws_of sets the window size and the two scale globals,
 * creates the screen and keeps the calls of the GUI layer in draw order. The tests then pick calls
 * by index, or by their text through text(), so a change in drawing order shows up as well as a
 * wrong position.
 */
#include <gtest/gtest.h>

#include "frontend/screens/help.hpp"
#include "support/game_fixture.hpp"

using testing_support::TestGame;
using testing_support::TestGameOptions;

namespace {
// The GUI draws of one frame of a screen; the game stays alive for the sprites the calls name.
struct GuiDraws : std::vector<engine::DrawCall> {
  // Shared ownership lets the struct be returned and copied while the game, and with it the
  // sprites behind the calls, lives as long as the last copy.
  std::shared_ptr<TestGame> game;
};

GuiDraws gui_draws_of(const engine::ClassInfo& cls, int width, int height) {
  TestGameOptions options;
  options.window_width = width;
  options.window_height = height;
  GuiDraws out;
  out.game = std::make_shared<TestGame>(options);
  TestGame& game = *out.game;
  // The scales are set by hand because the screen is created without anything here that derives
  // them from the window. A window of 1280 by 576 gives scaleX 1.25 and scaleY 1.
  game.global().scaleX = width / 1024.0;
  game.global().scaleY = height / 576.0;
  game->create(cls, 0, 0);
  game.frames(1);
  for (const auto& call : game->draw_record()) {
    if (call.layer == engine::Layer::gui) out.push_back(call);
  }
  return out;
}

// Returns the first match, or null when no text call has exactly this string, so callers assert
// before using it. The pointer leads into calls and must not outlive that vector.
const engine::DrawCall* text(const std::vector<engine::DrawCall>& calls, const std::string& t) {
  for (const auto& c : calls) {
    if (c.kind == engine::DrawCall::Kind::text && c.text == t) return &c;
  }
  return nullptr;
}
}  // namespace

TEST(HelpScreen, DrawsEveryItemInOrderAtDesignPositions) {
  auto calls = gui_draws_of(flarnwick::Help_obj::static_class(), 1024, 576);
  // Box, logo, six texts, then three groups of nine, 35 in all. The groups therefore start at
  // indices 8, 17 and 26, and the last call is index 34; adding an item shifts the later indices
  // used below.
  ASSERT_EQ(calls.size(), 1u + 1 + 6 + 9 + 9 + 9);
  EXPECT_EQ(calls[0].sprite->name, "Box_512x256_spr");
  EXPECT_DOUBLE_EQ(calls[0].xscale, 1.8);
  EXPECT_DOUBLE_EQ(calls[0].yscale, 1.4);
  EXPECT_EQ(calls[1].sprite->name, "Logo_spr");
  EXPECT_DOUBLE_EQ(calls[1].alpha, 0.2);
  EXPECT_EQ(calls[2].text, "FLARNWICK HELP");
  EXPECT_EQ(calls[3].text, "v1.0.9");
  // The pickup row, then its values, then the hazards.
  EXPECT_EQ(calls[8].sprite->name, "BRL_PL_Diamond_spr");
  EXPECT_EQ(calls[14].sprite->name, "Dropping_Packet_spr");
  EXPECT_DOUBLE_EQ(calls[14].y, 188);
  EXPECT_EQ(calls[17].text, "10");
  EXPECT_EQ(calls[24].text, "Bonus#Multiplier");
  EXPECT_DOUBLE_EQ(calls[24].x, 800);
  EXPECT_DOUBLE_EQ(calls[24].y, 200);
  EXPECT_DOUBLE_EQ(calls[24].xscale, 0.4);
  EXPECT_EQ(calls[29].sprite->name, "Eat_Player_spr");
  EXPECT_EQ(calls[29].frame, 3);
  EXPECT_EQ(calls.back().sprite->name, "Block_5_96x96_spr");
  EXPECT_EQ(calls.back().frame, 1);
  for (const auto& c : calls) {
    if (c.kind != engine::DrawCall::Kind::text) continue;
    EXPECT_EQ(c.colour, engine::kBlack);
    EXPECT_EQ(c.halign, engine::HAlign::centre);
    EXPECT_EQ(c.valign, engine::VAlign::top);
  }
}

TEST(HelpScreen, ScalesWithTheGuiLayerPerAxis) {
  auto doubled = gui_draws_of(flarnwick::Help_obj::static_class(), 2048, 1152);
  const auto* version = text(doubled, "v1.0.9");
  ASSERT_NE(version, nullptr);
  // Both axes double here: the design position 988, 554 becomes 1976, 1108 and the text scale 0.4
  // becomes 0.8.
  EXPECT_DOUBLE_EQ(version->x, 1976);
  EXPECT_DOUBLE_EQ(version->y, 1108);
  EXPECT_DOUBLE_EQ(version->xscale, 0.8);
  auto wide = gui_draws_of(flarnwick::Help_obj::static_class(), 1280, 576);
  const auto* title = text(wide, "FLARNWICK HELP");
  ASSERT_NE(title, nullptr);
  // Only the width grows, by 1.25, so x goes from 512 to 640 and xscale from 0.6 to 0.75, while y
  // and yscale keep their design values.
  EXPECT_DOUBLE_EQ(title->x, 640);
  EXPECT_DOUBLE_EQ(title->y, 16);
  EXPECT_DOUBLE_EQ(title->xscale, 0.75);
  EXPECT_DOUBLE_EQ(title->yscale, 0.6);
}

TEST(CreditsBlock, FiveGreyLinesFrom460To550) {
  for (double factor : {1.0, 2.0}) {
    auto calls = gui_draws_of(flarnwick::Credits_obj::static_class(), int(1024 * factor),
                              int(576 * factor));
    ASSERT_EQ(calls.size(), 5u);
    const double ys[] = {460, 485, 505, 530, 550};
    const double scales[] = {0.4, 0.35, 0.35, 0.3, 0.3};
    for (int k = 0; k < 5; ++k) {
      // 512 is the middle of the 1024 wide design, so the lines stay centred at both factors.
      EXPECT_DOUBLE_EQ(calls[k].x, 512 * factor);
      EXPECT_DOUBLE_EQ(calls[k].y, ys[k] * factor);
      EXPECT_DOUBLE_EQ(calls[k].yscale, scales[k] * factor);
      EXPECT_EQ(calls[k].colour, engine::kGrey);
    }
    EXPECT_EQ(calls[0].text, "CREDITS");
    EXPECT_EQ(calls[4].text, "All rights reserved");
  }
}
