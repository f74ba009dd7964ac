// The whole game drawn at every window shape: the GUI layer and the world line up, so the game-over
// panel never covers its controls and nothing of the world shows outside the view.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/backend.hpp"
#include "engine/dialogs.hpp"
#include "engine/sdl/media.hpp"
#include "frontend/controls/start_controls.hpp"
#include "game/flarnwick.hpp"
#include "support/fake_online.hpp"

namespace fs = std::filesystem;
using engine::InputEvent;

namespace {

constexpr int kReferenceWidth = 1024, kReferenceHeight = 576;  // the GUI's design shape

// The game on its own rooms, drawn by the offscreen renderer into a window that scripted resizes
// give any size.
class DrawnGame {
 public:
  DrawnGame() {
    static int counter = 0;
    data_ = fs::temp_directory_path() /
            ("flarnwick-shapes-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(data_);
    engine::GameConfig config;
    config.seed = 3;
    config.seed_given = true;
    config.data_dir = data_;
    config.asset_dir = FLARNWICK_ASSET_DIR;
    std::string error;
    auto rooms = engine::load_rooms(std::string(FLARNWICK_ASSET_DIR) + "/rooms.txt", error);
    auto canvas =
        engine::make_software_renderer(FLARNWICK_ASSET_DIR, kReferenceWidth, kReferenceHeight);
    canvas_ = canvas.get();
    auto backend = std::make_unique<engine::HeadlessBackend>(
        kReferenceWidth, kReferenceHeight, std::move(canvas),
        std::make_unique<engine::SilentAudio>(nullptr));
    game = std::make_unique<flarnwick::Flarnwick>(config, rooms, std::move(backend));
    game->set_online(std::make_unique<testing_support::FakeOnline>());
    game->start();
  }
  ~DrawnGame() {
    game.reset();
    std::error_code ignored;
    fs::remove_all(data_, ignored);
  }

  void frames(int n) {
    for (int k = 0; k < n; ++k) game->run_frame();
  }
  bool run_until(const std::function<bool()>& done, int limit) {
    for (int k = 0; k < limit && !done(); ++k) game->run_frame();
    return done();
  }
  void input(InputEvent::Kind kind, double x, double y, std::string text = "") {
    game->push_input(InputEvent{kind, x, y, 0, std::move(text)});
  }
  // Window pixels of a room position, through the view's place in the window.
  std::pair<double, double> to_window(double room_x, double room_y) const {
    engine::Rect port = game->view_port();
    engine::View v = game->view();
    return {port.x + (room_x - v.x) * port.w / v.w, port.y + (room_y - v.y) * port.h / v.h};
  }
  void press_room(double room_x, double room_y) {
    auto [x, y] = to_window(room_x, room_y);
    input(InputEvent::Kind::press, x, y);
    frames(2);
    input(InputEvent::Kind::release, x, y);
    frames(1);
  }
  // Resizes the window and draws one frame at the new size.
  void draw_at(int width, int height) {
    input(InputEvent::Kind::resize, width, height);
    frames(1);
  }
  engine::CanvasRenderer& canvas() { return *canvas_; }

  std::unique_ptr<flarnwick::Flarnwick> game;

 private:
  fs::path data_;
  engine::CanvasRenderer* canvas_ = nullptr;
};

// Mean colours of a grid of cells over a room rectangle as drawn in the window now.
std::vector<std::array<double, 3>> cell_colours(DrawnGame& g, const engine::Box& room_box) {
  constexpr int kColumns = 8, kRows = 8;
  auto [x1, y1] = g.to_window(room_box.left, room_box.top);
  auto [x2, y2] = g.to_window(room_box.right, room_box.bottom);
  std::vector<std::array<double, 3>> cells;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      int cx1 = int(x1 + (x2 - x1) * column / kColumns),
          cx2 = int(x1 + (x2 - x1) * (column + 1) / kColumns);
      int cy1 = int(y1 + (y2 - y1) * row / kRows), cy2 = int(y1 + (y2 - y1) * (row + 1) / kRows);
      std::array<double, 3> sum{0, 0, 0};
      int n = 0;
      for (int y = cy1; y < std::max(cy2, cy1 + 1); ++y) {
        for (int x = cx1; x < std::max(cx2, cx1 + 1); ++x) {
          engine::Colour c = g.canvas().pixel(x, y);
          sum[0] += engine::colour_red(c);
          sum[1] += engine::colour_green(c);
          sum[2] += engine::colour_blue(c);
          ++n;
        }
      }
      cells.push_back({sum[0] / n, sum[1] / n, sum[2] / n});
    }
  }
  return cells;
}

}  // namespace

TEST(WindowShapes, BothGameOverControlsShowTheirWholeFaceAtEveryShape) {
  DrawnGame g;
  // Reach the game-over screen at the design shape, without drawing on the way.
  g.game->set_draw_enabled(false);
  ASSERT_TRUE(g.run_until([&] { return g.game->dialogs().text_open(); }, 600));
  g.input(InputEvent::Kind::dialog_ok, 0, 0, "Ann");
  ASSERT_TRUE(g.run_until([&] { return g.game->exists<flarnwick::Button_Start_obj>(); }, 600));
  engine::Instance* start = g.game->first<flarnwick::Button_Start_obj>();
  g.press_room(start->x, start->y);
  ASSERT_TRUE(g.run_until([&] { return g.game->global.level_has_started != 0; }, 300));
  // Hold the pointer low in the view: the bird dives into the blocks.
  auto [hold_x, hold_y] = g.to_window(300, 760);
  g.input(InputEvent::Kind::press, hold_x, hold_y);
  ASSERT_TRUE(g.run_until([&] { return g.game->global.level_completed != 0; }, 3000));
  g.input(InputEvent::Kind::release, hold_x, hold_y);
  ASSERT_TRUE(g.run_until([&] { return g.game->exists<flarnwick::Button_Main_Menu_obj>(); }, 300));
  g.frames(10);
  g.game->set_draw_enabled(true);

  const engine::Instance* controls[] = {g.game->first<flarnwick::Button_Main_Menu_obj>(),
                                        g.game->first<flarnwick::Button_Start_obj>()};
  struct Shape {
    const char* name;
    int width, height;
  };
  const Shape shapes[] = {{"4:3", 1024, 768},  {"16:10", 1280, 800},
                          {"16:9", 1280, 720}, {"21:9", 2560, 1080},
                          {"9:16", 720, 1280}, {"portrait phone", 640, 1136}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.name << " " << s.width << "x" << s.height);
    // The picture at the design shape one frame before is the reference.
    g.draw_at(kReferenceWidth, kReferenceHeight);
    std::vector<std::vector<std::array<double, 3>>> reference;
    for (const engine::Instance* c : controls)
      reference.push_back(cell_colours(g, c->sprite_area()));
    g.draw_at(s.width, s.height);
    ASSERT_EQ(g.canvas().canvas_width(), s.width);
    for (std::size_t k = 0; k < std::size(controls); ++k) {
      SCOPED_TRACE(controls[k]->class_name());
      auto cells = cell_colours(g, controls[k]->sprite_area());
      double worst = 0;
      std::size_t worst_cell = 0;
      for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        for (int channel = 0; channel < 3; ++channel) {
          double d = std::abs(cells[cell][channel] - reference[k][cell][channel]);
          if (d > worst) worst = d, worst_cell = cell;
        }
      }
      EXPECT_LE(worst, 40) << "cell " << worst_cell
                           << " of the control differs from the picture at 16:9";
    }
  }
}
