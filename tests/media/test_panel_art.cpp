// The wide panel's art as the screens draw it: the heading that each screen writes at the top of
// the panel's place reads clear of the panel's frame (its dark outline and its dashed line).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/backend.hpp"
#include "engine/game.hpp"
#include "engine/sdl/media.hpp"

namespace {

constexpr engine::Colour kSky = 0xEBCE87;  // red 135, green 206, blue 235

std::function<void(engine::Game&)> panel_art_scene;

class Panel_Art_Painter : public engine::Instance {
  ENGINE_CLASS(Panel_Art_Painter, engine::Instance)
  void on_draw_gui() override {
    game().set_alpha(1);
    game().set_colour(kSky);
    game().draw_rectangle(0, 0, game().gui_width(), game().gui_height());
    if (panel_art_scene) panel_art_scene(game());
  }
};
ENGINE_REGISTER(Panel_Art_Painter);

// The game's own sprites and font drawn on a 1024x576 GUI layer (design pixels are window pixels).
class ArtCanvas {
 public:
  ArtCanvas() {
    engine::GameConfig config;
    config.asset_dir = FLARNWICK_ASSET_DIR;
    config.data_dir = std::filesystem::temp_directory_path() /
                      ("flarnwick-panel-art-" + std::to_string(::getpid()));
    std::string error;
    auto rooms = engine::parse_rooms(
        "room Art_room speed 60 size 1024 576 view 0 0 1024 576\nplace Panel_Art_Painter 0 0\n",
        error);
    auto canvas = engine::make_software_renderer(FLARNWICK_ASSET_DIR, 1024, 576);
    canvas_ = canvas.get();
    game_ = std::make_unique<engine::Game>(
        config, rooms,
        std::make_unique<engine::HeadlessBackend>(1024, 576, std::move(canvas),
                                                  std::make_unique<engine::SilentAudio>(nullptr)));
    game_->start();
  }
  ~ArtCanvas() { panel_art_scene = nullptr; }

  void draw(std::function<void(engine::Game&)> scene) {
    panel_art_scene = std::move(scene);
    game_->run_frame();
  }
  engine::Colour pixel(int x, int y) const { return canvas_->pixel(x, y); }

 private:
  std::unique_ptr<engine::Game> game_;
  engine::CanvasRenderer* canvas_ = nullptr;
};

int channel_sum(engine::Colour c) {
  return engine::colour_red(c) + engine::colour_green(c) + engine::colour_blue(c);
}
bool is_ink(engine::Colour c) { return channel_sum(c) < 360; }
// The dark outline or the orange dashes; neither the sky nor the panel's cream fill.
bool is_frame(engine::Colour c) {
  int r = engine::colour_red(c), g = engine::colour_green(c), b = engine::colour_blue(c);
  return is_ink(c) || (r > 200 && g < 215 && b < 160 && r - b > 80);
}

struct Extent {
  int left = 1024, right = -1, top = 576, bottom = -1;
};

// Where the ink of a centred, top-aligned black text falls.
Extent text_ink(ArtCanvas& art, double x, double y, const std::string& text, double scale) {
  art.draw([&](engine::Game& g) {
    g.set_font();
    g.set_colour(engine::kBlack);
    g.set_halign(engine::HAlign::centre);
    g.set_valign(engine::VAlign::top);
    g.draw_text(x, y, text, scale, scale);
  });
  Extent e;
  for (int py = 0; py < 160; ++py) {
    for (int px = 0; px < 1024; ++px) {
      if (!is_ink(art.pixel(px, py))) continue;
      e = Extent{std::min(e.left, px), std::max(e.right, px), std::min(e.top, py),
                 std::max(e.bottom, py)};
    }
  }
  return e;
}

// The rows of the panel's top frame over columns left to right: from the first row that shows
// any of it to the last one before five rows of plain fill.
std::pair<int, int> frame_rows(ArtCanvas& art, int left, int right) {
  auto frame_in_row = [&](int y) {
    for (int x = left; x <= right; ++x) {
      if (is_frame(art.pixel(x, y))) return true;
    }
    return false;
  };
  int top = 0;
  while (top < 200 && !frame_in_row(top)) ++top;
  int bottom = top;
  for (int y = top, clear = 0; y < 200 && clear < 5; ++y) {
    if (frame_in_row(y)) {
      bottom = y;
      clear = 0;
    } else {
      ++clear;
    }
  }
  return {top, bottom};
}

}  // namespace

TEST(PanelArt, EveryScreensHeadingReadsClearOfTheWidePanelsFrame) {
  struct Line {
    double y;
    std::string text;
    double scale;
  };
  struct Case {
    const char* screen;
    double x, box_y, box_xscale;  // the panel's place (its y scale is 1.4 on every screen)
    Line heading;
    std::optional<Line> first_line;  // the text right below the heading, inside the panel
  };
  const Case cases[] = {
      {"game over", 512, 192, 1.5, {16, "GAME OVER", 1}, std::nullopt},
      {"help",
       512,
       188,
       1.8,
       {16, "FLARNWICK HELP", 0.6},
       Line{50, "Tap and hold to control your bird and gain speed.", 0.5}},
      {"leaderboard", 350, 188, 1.2, {16, "LEADERBOARD", 0.6}, std::nullopt},
  };
  ArtCanvas art;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    Extent heading = text_ink(art, c.x, c.heading.y, c.heading.text, c.heading.scale);
    ASSERT_GE(heading.right, heading.left);
    art.draw([&](engine::Game& g) {
      g.draw_sprite("Box_512x256_spr", 0, c.x, c.box_y, c.box_xscale, 1.4, 0, engine::kWhite, 1);
    });
    auto [frame_top, frame_bottom] = frame_rows(art, heading.left, heading.right);
    EXPECT_GT(frame_top, heading.bottom) << "the frame starts on the heading's ink";
    if (c.first_line) {
      Extent line = text_ink(art, c.x, c.first_line->y, c.first_line->text, c.first_line->scale);
      EXPECT_LT(frame_bottom, line.top) << "the frame reaches the first line under the heading";
    }
  }
}
