// The media layer through the headless backend: text layout, the view mapping, pointer hits on
// scaled instances, the draw-pass switch, the offscreen canvas and its screenshots, particles over
// a life, and the text dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/dialogs.hpp"
#include "engine/game.hpp"
#include "engine/particles.hpp"
#include "engine/sdl/media.hpp"
#include "engine/sdl/png_file.hpp"
#include "engine/sdl/text_layout.hpp"
#include "engine/sdl/view_transform.hpp"

namespace {

namespace fs = std::filesystem;
using engine::Colour;
using engine::DrawCall;
using engine::HAlign;
using engine::InputEvent;
using engine::Layer;
using engine::VAlign;

constexpr Colour kRoomColour = 0x302010;  // the room's clear colour
// Must match the tile pixels that MediaAssets writes, 0xFF00C000 without the alpha byte.
constexpr Colour kTileColour = 0x00C000;  // the background tile's colour (green)

// An asset folder of its own: a 32x32 sprite of two frames (blue, then red) with a centred origin,
// and a green background tile.
class MediaAssets {
 public:
  // The process id and the counter together give each object its own folder, even when test
  // processes run side by side or one test builds several games.
  MediaAssets() {
    static int counter = 0;
    folder_ = fs::temp_directory_path() /
              ("flarnwick-media-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(folder_ / "sprites");
    // After the name come the frame count, the frame size and the origin: the box has 2 frames of
    // 32x32 around (16, 16), the tile 1 frame from (0, 0). The stream is a temporary, so the file
    // is closed at the end of the statement, before a renderer reads it.
    std::ofstream(folder_ / "sprites.txt") << "Media_Box_spr 2 32 32 16 16 0 0 32 32\n"
                                           << "Media_Tile_spr 1 32 32 0 0 0 0 32 32\n";
    // The two box frames lie side by side in one 64x32 image. Column 31 is the last blue one and
    // column 32 the first red one.
    std::vector<std::uint32_t> box(64 * 32), tile(32 * 32, 0xFF00C000u);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 64; ++x) box[y * 64 + x] = x < 32 ? 0xFF0000FFu : 0xFFFF0000u;
    }
    // Written by the screenshot writer, so that every test drawing them also proves that the
    // sprite loader reads its files back.
    std::string error;
    EXPECT_TRUE(engine::write_rgb_png(folder_ / "sprites" / "Media_Box_spr.png", 64, 32, box.data(),
                                      64, error))
        << error;
    EXPECT_TRUE(engine::write_rgb_png(folder_ / "sprites" / "Media_Tile_spr.png", 32, 32,
                                      tile.data(), 32, error))
        << error;
  }
  ~MediaAssets() {
    // The error_code overload reports a failure instead of throwing, which matters inside a
    // destructor. A folder that can't be removed is left behind.
    std::error_code error;
    fs::remove_all(folder_, error);
  }
  const fs::path& folder() const { return folder_; }

 private:
  fs::path folder_;
};

// What the test instances draw, set by each test.
struct Scene {
  // An empty function is skipped by the painter, so a test sets only the layer it needs.
  std::function<void(engine::Game&)> world, gui;
  int world_draws = 0, gui_draws = 0;
  std::vector<std::string> hits;
  std::vector<engine::AsyncEvent> dialog_answers;
};
// The engine creates the room's instances itself, so they reach the test's data through this
// global. It points into the living MediaGame, which means only one may exist at a time.
Scene* scene = nullptr;

class Media_Painter : public engine::Instance {
  ENGINE_CLASS(Media_Painter, engine::Instance)
  void on_draw() override {
    // Counted even when no function is set, so the draw pass can be observed without drawing
    // anything.
    ++scene->world_draws;
    if (scene->world) scene->world(game());
  }
  void on_draw_gui() override {
    ++scene->gui_draws;
    if (scene->gui) scene->gui(game());
  }
  void on_async_dialog(const engine::AsyncEvent& event) override {
    scene->dialog_answers.push_back(event);
  }
};
// Registration lets the room text in MediaGame place the painter by its class name.
ENGINE_REGISTER(Media_Painter);

// Records its pointer events in the order they arrive, so a test can compare the whole list at
// once.
class Media_Target : public engine::Instance {
  ENGINE_CLASS(Media_Target, engine::Instance)
  void on_create() override { set_sprite("Media_Box_spr"); }
  void on_press() override { scene->hits.push_back("press"); }
  void on_release() override { scene->hits.push_back("release"); }
  void on_global_release() override { scene->hits.push_back("release anywhere"); }
};
ENGINE_REGISTER(Media_Target);

// A headless game of one room (view 1024x768 at 0,0) with an offscreen canvas of the window size.
class MediaGame {
 public:
  MediaGame(int width, int height, bool background = true) {
    // Set before the game starts, because the instances use the scene as soon as they draw or
    // receive an event.
    scene = &scene_;
    engine::GameConfig config;
    config.seed = 1;
    config.asset_dir = assets_.folder();
    config.data_dir = assets_.folder() / "data";
    config.record_draws = true;
    // Both log functions capture this object, so it has to stay where it was built and outlive the
    // game.
    config.log = [this](const std::string& line, engine::LogLevel) { log.push_back(line); };
    std::string error;
    // Without the background line the room shows its plain clear colour, which lets a test find
    // drawn pixels by comparing against that one colour.
    auto rooms = engine::parse_rooms(
        "room Media_room speed 60 size 1024 768 view 0 0 1024 768 colour " +
            std::to_string(kRoomColour) + "\n" + (background ? "background Media_Tile_spr\n" : "") +
            "place Media_Painter 0 0\n",
        error);
    EXPECT_EQ(error, "");
    auto canvas = engine::make_software_renderer(
        assets_.folder(), width, height, [this](const std::string& l) { log.push_back(l); });
    // The canvas is moved into the backend and from there into the game. This plain pointer is
    // valid only as long as the game lives.
    canvas_ = canvas.get();
    auto backend = std::make_unique<engine::HeadlessBackend>(
        width, height, std::move(canvas), std::make_unique<engine::SilentAudio>(nullptr));
    game = std::make_unique<engine::Game>(config, rooms, std::move(backend));
    game->start();
  }
  ~MediaGame() {
    // The game must go first. It is declared before the log, the assets and the scene, so by
    // default it would be destroyed after them, while its instances and log functions still refer
    // to them.
    game.reset();
    scene = nullptr;
  }
  engine::CanvasRenderer& canvas() { return *canvas_; }
  Scene& s() { return scene_; }
  void frames(int n) {
    for (int k = 0; k < n; ++k) game->run_frame();
  }
  // Only queues the event; a frame has to run before its effect shows. Each kind fills the
  // arguments it needs, for example a resize passes the new width and height as x and y.
  void input(InputEvent::Kind kind, double x = 0, double y = 0, int key = 0,
             std::string text = "") {
    game->push_input(InputEvent{kind, x, y, key, std::move(text)});
  }
  // Built from the current view and port at each call, so a transform taken before a resize is out
  // of date after it.
  engine::ViewTransform transform() const {
    engine::View v = game->view();
    return engine::ViewTransform{engine::Rect{v.x, v.y, v.w, v.h}, game->view_port()};
  }
  // Is any pixel of the box other than the colour?
  bool any_pixel_besides(Colour colour, int x1, int y1, int x2, int y2) {
    // The right and bottom edges are exclusive: a box from 400 to 600 reads columns 400 to 599.
    for (int y = y1; y < y2; ++y) {
      for (int x = x1; x < x2; ++x) {
        if (canvas_->pixel(x, y) != colour) return true;
      }
    }
    return false;
  }

  std::unique_ptr<engine::Game> game;
  std::vector<std::string> log;

 private:
  MediaAssets assets_;
  Scene scene_;
  engine::CanvasRenderer* canvas_ = nullptr;
};

// ------------------------------------------------------------------------ text layout

TEST(TextLayout, BreaksAtHashAndAlignsTheBlockOnYAndEachLineOnX) {
  // Every character counts as 10 wide, so the expected numbers can be worked out by hand: "cdef"
  // is 40 wide, and "ab" at xscale 2 is also 40.
  auto width_of = [](const std::string& line) { return 10.0 * double(line.size()); };
  struct Line {
    std::string text;
    double x, y, w;
  };
  struct Case {
    std::string text;
    HAlign h;
    VAlign v;
    double xscale, yscale;
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {"ab", HAlign::left, VAlign::top, 1, 1, {{"ab", 100, 50, 20}}},
      {"ab#cdef", HAlign::centre, VAlign::middle, 1, 1, {{"ab", 90, 30, 20}, {"cdef", 80, 50, 40}}},
      {"ab##c",
       HAlign::right,
       VAlign::bottom,
       2,
       0.5,
       {{"ab", 60, 20, 40}, {"", 100, 30, 0}, {"c", 80, 40, 20}}},
      {"#", HAlign::left, VAlign::middle, 1, 1, {{"", 100, 30, 0}, {"", 100, 50, 0}}},
  };
  // In the second case two lines of 20 make a block of 40, so middle alignment on 50 starts it at
  // 30, and "cdef" centred on 100 starts at 80. In the third, three lines of 20 * 0.5 = 10 end at
  // 50 and so start at 20. An empty line keeps its height and has width 0, and a lone "#" gives
  // two such lines.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto lines = engine::layout_text(c.text, 100, 50, c.xscale, c.yscale, c.h, c.v, 20, width_of);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
      EXPECT_EQ(lines[k].text, c.lines[k].text);
      EXPECT_DOUBLE_EQ(lines[k].x, c.lines[k].x);
      EXPECT_DOUBLE_EQ(lines[k].y, c.lines[k].y);
      EXPECT_DOUBLE_EQ(lines[k].width, c.lines[k].w);
      EXPECT_DOUBLE_EQ(lines[k].height, 20 * c.yscale);
    }
  }
}

TEST(TextLayout, DrawnTextLandsInsideItsLaidOutBlock) {
  // No tiled background, so any pixel that differs from the room colour is text.
  MediaGame g(640, 480, false);
  g.s().gui = [](engine::Game& game) {
    game.set_font();
    game.set_colour(engine::kWhite);
    game.set_halign(HAlign::right);
    game.set_valign(VAlign::bottom);
    game.draw_text(600, 400, "Wide line#x", 1, 1);
  };
  g.frames(1);
  // Right and bottom aligned on (600, 400): ink left of x and above y, none right of or below it.
  EXPECT_TRUE(g.any_pixel_besides(kRoomColour, 400, 300, 600, 400));
  // Starts four pixels past the anchor, so ink on columns 600 to 603 would not count as a failure.
  // The check below the text leaves the same margin.
  EXPECT_FALSE(g.any_pixel_besides(kRoomColour, 604, 300, 640, 400));
  EXPECT_FALSE(g.any_pixel_besides(kRoomColour, 400, 404, 600, 480));
}

// ------------------------------------------------------------------------ view and pointer

TEST(ViewMapping, PointerReachesRoomAndGuiCoordinatesThroughTheLetterbox) {
  MediaGame g(1000, 1000);  // a square window for a 4:3 view: bars above and below
  // The 1024x768 view is scaled by 1000 / 1024 to fit the width, which makes it 750 high. The
  // remaining 250 rows split into two bars of 125.
  engine::Rect port = g.game->view_port();
  EXPECT_DOUBLE_EQ(port.x, 0);
  EXPECT_DOUBLE_EQ(port.y, 125);
  EXPECT_DOUBLE_EQ(port.w, 1000);
  EXPECT_DOUBLE_EQ(port.h, 750);
  // The GUI layer is the view's place: GUI pixels count from its corner.
  EXPECT_EQ(g.game->gui_width(), 1000);
  EXPECT_EQ(g.game->gui_height(), 750);
  struct Case {
    double window_x, window_y, room_x, room_y, gui_x, gui_y;
  };
  const Case cases[] = {{0, 125, 0, 0, 0, 0},
                        {500, 500, 512, 384, 500, 375},
                        {1000, 875, 1024, 768, 1000, 750},
                        {250, 0, 256, -128, 250, -125}};
  engine::ViewTransform t = g.transform();
  // One window pixel is 1.024 room units, so (500, 500) becomes 500 * 1.024 = 512 and (500 - 125)
  // * 1.024 = 384. The last case lies in the upper bar and gives negative y values, which shows
  // that positions outside the view are not clamped.
  for (const Case& c : cases) {
    g.input(InputEvent::Kind::move, c.window_x, c.window_y);
    g.frames(1);
    EXPECT_DOUBLE_EQ(g.game->pointer_room_x(), c.room_x);
    EXPECT_DOUBLE_EQ(g.game->pointer_room_y(), c.room_y);
    EXPECT_DOUBLE_EQ(g.game->pointer_gui_x(), c.gui_x);
    EXPECT_DOUBLE_EQ(g.game->pointer_gui_y(), c.gui_y);
    // The way back: the transform must take the room position to the window position it came from.
    EXPECT_DOUBLE_EQ(t.to_window_x(c.room_x), c.window_x);
    EXPECT_DOUBLE_EQ(t.to_window_y(c.room_y), c.window_y);
  }
}

TEST(ViewMapping, WorldDrawsLandThroughTheViewAndTheBarsStayBlack) {
  MediaGame g(1000, 1000);
  g.s().world = [](engine::Game& game) {
    game.set_colour(engine::kRed);
    game.set_alpha(1);
    game.draw_rectangle(100, 100, 200, 200);
    game.draw_sprite("Media_Box_spr", 1, 512, 384, 2, 2);  // red frame, 64x64 room pixels
  };
  g.frames(1);
  engine::ViewTransform t = g.transform();
  // Reads the canvas pixel under a room position; the cast cuts off the fraction.
  auto at = [&](double rx, double ry) {
    return g.canvas().pixel(int(t.to_window_x(rx)), int(t.to_window_y(ry)));
  };
  EXPECT_EQ(at(150, 150), engine::kRed);
  EXPECT_EQ(at(250, 150), kTileColour);
  // The sprite is 32 * 2 = 64 wide around (512, 384), so it covers x 480 to 544 and y 352 to 416.
  // This point, (492, 404), is inside and the next, x 552, is outside.
  EXPECT_EQ(at(512 - 20, 384 + 20), engine::kRed);
  EXPECT_EQ(at(512 + 40, 384), kTileColour);
  // Nothing of the world, the background included, runs on into the bars above and below it.
  EXPECT_EQ(g.canvas().pixel(515, 10), engine::kBlack);
  // The view takes rows 125 to 874, so rows 10 and 990 each lie well inside a bar.
  EXPECT_EQ(g.canvas().pixel(515, 990), engine::kBlack);
  // The room's outermost corners land on window pixels (0, 125) and (999, 874), the first and last
  // of the view's place. The background must reach right up to the bars.
  EXPECT_EQ(at(0, 0), kTileColour);
  EXPECT_EQ(at(1023, 767), kTileColour);
}

TEST(ViewMapping, TheGuiLayerCoversTheViewsPlaceAtEveryWindowShape) {
  struct Case {
    int width, height;
    int port_x, port_y, port_w, port_h;
  };
  // The view is 4:3: bars above and below it in a tall window, beside it in a wide one.
  const Case cases[] = {{1000, 1000, 0, 125, 1000, 750}, {1600, 600, 400, 0, 800, 600}};
  // In the wide window the height decides: 600 / 768 gives a width of 800, and the other 800
  // columns split into bars of 400.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    MediaGame g(c.width, c.height);  // with the tiled background, which stays out of the bars
    g.s().gui = [](engine::Game& game) {
      game.set_colour(engine::kRed);
      game.set_alpha(1);
      game.draw_rectangle(0, 0, game.gui_width(), game.gui_height());
    };
    g.frames(1);
    EXPECT_EQ(g.game->gui_width(), c.port_w);
    EXPECT_EQ(g.game->gui_height(), c.port_h);
    auto pixel = [&](int x, int y) { return g.canvas().pixel(x, y); };
    // The last column and row that belong to the view's place. For the wide window they are 1199
    // and 599, so column 1200 is already bar.
    int right = c.port_x + c.port_w - 1, bottom = c.port_y + c.port_h - 1;
    EXPECT_EQ(pixel(c.port_x, c.port_y), engine::kRed);
    EXPECT_EQ(pixel(right, bottom), engine::kRed);
    // Looks one pixel outside the place on the sides that have bars. Each case needs a bar on one
    // axis, since a port at (0, 0) would make the other branch read row -1.
    if (c.port_x > 0) {
      EXPECT_EQ(pixel(c.port_x - 1, c.port_y), engine::kBlack);
      EXPECT_EQ(pixel(right + 1, bottom), engine::kBlack);
    } else {
      EXPECT_EQ(pixel(c.port_x, c.port_y - 1), engine::kBlack);
      EXPECT_EQ(pixel(right, bottom + 1), engine::kBlack);
    }
  }
}

TEST(PointerInput, PressAndReleaseHitAnInstanceWithinItsScaledSprite) {
  struct Case {
    double scale, room_x;
    std::vector<std::string> hits;
  };
  // The target sits at x 500 with a 32-pixel sprite centred on it.
  const Case cases[] = {
      {1, 510, {"press", "release", "release anywhere"}},
      {1, 525, {"release anywhere"}},
      {2, 525, {"press", "release", "release anywhere"}},
      {2, 540, {"release anywhere"}},
      {0.5, 510, {"release anywhere"}},
  };
  // The sprite reaches 16 * scale to each side of x 500: 484 to 516 at scale 1, 468 to 532 at
  // scale 2 and 492 to 508 at scale 0.5. So x 525 misses at scale 1 but hits at scale 2, and x 510
  // misses at half size.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " x " << c.room_x);
    MediaGame g(1000, 1000);
    auto* target = g.game->create<Media_Target>(500, 300);
    target->image_xscale = c.scale;
    target->image_yscale = c.scale;
    engine::ViewTransform t = g.transform();
    double wx = t.to_window_x(c.room_x), wy = t.to_window_y(300);
    g.input(InputEvent::Kind::press, wx, wy);
    g.frames(1);
    g.input(InputEvent::Kind::release, wx, wy);
    g.frames(1);
    // Comparing the whole list also fixes the order, with the target's own release before the one
    // sent for a release anywhere.
    EXPECT_EQ(g.s().hits, c.hits);
  }
}

// ------------------------------------------------------------------------ draw pass and canvas

TEST(DrawPass, SwitchedOffRunsNoDrawsAndKeepsThePreviousImage) {
  MediaGame g(320, 240);
  // Captured by reference, so a later change of the variable changes what the next draw paints.
  Colour fill = engine::kRed;
  g.s().gui = [&fill](engine::Game& game) {
    game.set_colour(fill);
    game.draw_rectangle(0, 0, game.gui_width(), game.gui_height());
  };
  g.frames(1);
  ASSERT_EQ(g.canvas().pixel(160, 120), engine::kRed);
  // Counts taken after one drawn frame, to be compared once the pass is off.
  std::size_t recorded = g.game->draw_record().size();
  int world = g.s().world_draws, gui = g.s().gui_draws;

  g.game->set_draw_enabled(false);
  // If a draw still ran, the canvas would turn blue, so the pixel staying red proves that the old
  // image was kept.
  fill = engine::kBlue;
  g.frames(3);
  EXPECT_EQ(g.s().world_draws, world);
  EXPECT_EQ(g.s().gui_draws, gui);
  EXPECT_EQ(g.game->draw_record().size(), recorded);
  EXPECT_EQ(g.canvas().pixel(160, 120), engine::kRed);

  g.game->set_draw_enabled(true);
  // A single frame with the pass on again is enough to show the waiting colour.
  g.frames(1);
  EXPECT_EQ(g.canvas().pixel(160, 120), engine::kBlue);
}

TEST(Screenshot, SavesTheCanvasAsAPngThatIsNotBlank) {
  // 400x300 has the view's 4:3 shape, so there are no bars and GUI positions equal canvas pixels.
  // The pixel checks below rely on this.
  MediaGame g(400, 300);
  g.s().gui = [](engine::Game& game) {
    game.draw_rectangle_gradient(0, 0, 100, 100, engine::kYellow, engine::kBlue);
    game.set_colour(engine::kWhite);
    game.draw_text(10, 200, "Flarnwick#screenshot", 0.5, 0.5);
  };
  g.frames(2);
  fs::path file =
      fs::temp_directory_path() / ("flarnwick-media-shot-" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(g.game->save_screenshot(file.string()));
  // Opened as binary so that the line-end bytes in the signature are read unchanged.
  std::ifstream in(file, std::ios::binary);
  std::string header(8, '\0');
  in.read(header.data(), 8);
  // The eight signature bytes that start a PNG file.
  EXPECT_EQ(header, "\x89PNG\r\n\x1a\n");
  EXPECT_GT(fs::file_size(file), 200u);
  fs::remove(file);
  // The gradient runs from the top colour to the bottom one.
  Colour top = g.canvas().pixel(50, 1), bottom = g.canvas().pixel(50, 98);
  // The sampled rows 1 and 98 lie just inside the 100-row gradient, so the colours are close to
  // the end colours but not equal to them. That is why limits are used: yellow is high in red with
  // no blue, and blue is the reverse.
  EXPECT_GT(engine::colour_red(top), 200);
  EXPECT_LT(engine::colour_blue(top), 60);
  EXPECT_GT(engine::colour_blue(bottom), 200);
  EXPECT_LT(engine::colour_red(bottom), 60);
  EXPECT_TRUE(g.any_pixel_besides(kTileColour, 10, 200, 200, 240));
}

TEST(Screenshot, CanvasFollowsTheWindowSize) {
  MediaGame g(320, 240);
  g.frames(1);
  g.input(InputEvent::Kind::resize, 500, 200);
  g.frames(2);
  EXPECT_EQ(g.canvas().canvas_width(), 500);
  EXPECT_EQ(g.canvas().canvas_height(), 200);
  EXPECT_EQ(g.canvas().pixel(499, 199), engine::kBlack);  // the bar beside the 4:3 view
  // At height 200 the 4:3 view is about 267 wide and runs from about column 117 to 383, so column
  // 250 shows the room and column 499 does not.
  EXPECT_EQ(g.canvas().pixel(250, 199), kTileColour);
}

// ------------------------------------------------------------------------ particles

TEST(Particles, TypeRunsItsColoursAndAlphasOverItsLifeAtTheSystemsDepth) {
  MediaGame g(320, 240, false);
  engine::Particles& p = g.game->particles();
  auto system = p.system_create(g.game->room_index());
  p.system_depth(system, -1000);
  auto emitter = p.emitter_create(system);
  // Both ends of the region are the same on each axis, so the particle starts at exactly one point
  // and its x can be compared with 100.
  p.emitter_region(system, emitter, 100, 100, 50, 50);
  auto type = p.type_create();
  engine::Particles::Type& t = p.type(type);
  t.sprite = g.game->sprite("Media_Box_spr");
  // Equal limits take the chance out of the lifetime.
  t.life_min = t.life_max = 10;
  // The three colours, like the three alphas, stand for the start, the middle and the end of the
  // life.
  t.colour[0] = engine::kRed;
  t.colour[1] = engine::kGreen;
  t.colour[2] = engine::kBlue;
  t.alpha[0] = 1;
  t.alpha[1] = 0.5;
  t.alpha[2] = 0;
  t.blend = engine::Blend::additive;
  p.emitter_burst(system, emitter, type, 1);

  struct Step {
    int frames;  // frames to run before looking
    bool alive;
    Colour colour;
    double alpha;
  };
  // Each frame ages the particle by one before it is drawn: a life of 10 shows ages 1 to 9.
  const Step steps[] = {
      {1, true, engine::merge_colour(engine::kRed, engine::kGreen, 0.2), 0.9},
      {4, true, engine::kGreen, 0.5},
      {4, true, engine::merge_colour(engine::kGreen, engine::kBlue, 0.8), 0.1},
      {1, false, 0, 0},
  };
  // The frame counts add up, so the looks come at ages 1, 5, 9 and 10. At age 1 the particle is 1
  // / 5 = 0.2 of the way to the middle, which gives alpha 1 - 0.5 * 0.2 = 0.9. At age 9 it is 4 /
  // 5 = 0.8 of the way from middle to end, which gives 0.5 - 0.5 * 0.8 = 0.1. At age 10 it is
  // gone.
  for (const Step& s : steps) {
    g.frames(s.frames);
    std::vector<DrawCall> sprites;
    // The record holds the latest frame's draws, so one living particle gives one sprite call even
    // after four frames have run.
    for (const DrawCall& c : g.game->draw_record()) {
      if (c.kind == DrawCall::Kind::sprite && c.layer == Layer::world) sprites.push_back(c);
    }
    SCOPED_TRACE(testing::Message() << "frame " << g.game->frame());
    ASSERT_EQ(sprites.size(), s.alive ? 1u : 0u);
    // A dead particle leaves the list empty, so there is no first element to look at.
    if (!s.alive) continue;
    EXPECT_EQ(sprites[0].colour, s.colour);
    EXPECT_NEAR(sprites[0].alpha, s.alpha, 1e-9);
    EXPECT_EQ(sprites[0].blend, engine::Blend::additive);
    EXPECT_DOUBLE_EQ(sprites[0].x, 100);
  }
  EXPECT_EQ(p.particle_count(system), 0u);
}

// ------------------------------------------------------------------------ dialogs

TEST(Dialog, AnswerArrivesWithItsIdStatusAndTypedText) {
  using K = InputEvent::Kind;
  struct Input {
    K kind;
    // Used by the key events only; the other kinds pass 0.
    int key;
    std::string text;
  };
  struct Case {
    const char* name;
    // Whether the dialog is drawn and edited by typing. The other cases are answered by a single
    // scripted event instead.
    bool interactive;
    std::vector<Input> inputs;
    // 1 for an accepted answer and 0 for a cancelled one, where the result text is empty whatever
    // was typed before.
    double status;
    std::string result;
  };
  const Case cases[] = {
      {"typed and Enter",
       true,
       {{K::text, 0, "x"},
        {K::key, 8, ""},
        {K::text, 0, "b"},
        {K::text, 0, "\xc3\xa9"},
        {K::key, 13, ""}},
       1,
       "Bobb\xc3\xa9"},
      {"Escape cancels", true, {{K::text, 0, "zz"}, {K::key, 27, ""}}, 0, ""},
      {"scripted answer", false, {{K::dialog_ok, 0, "Zed"}}, 1, "Zed"},
      {"scripted cancel", false, {{K::dialog_cancel, 0, ""}}, 0, ""},
  };
  // In the first case typing goes on from the default "Bob": "x" is added, key 8 removes it again,
  // then "b" and the two-byte UTF-8 letter follow, and key 13 accepts the text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaGame g(1280, 720);
    g.game->dialogs().set_interactive(c.interactive);
    g.frames(1);
    // The call returns an id at once and the answer comes later as an event. The id ties the two
    // together.
    int id = g.game->get_string_async("Your name?", "Bob");
    // The prompt can be found in the draw record only after a frame has drawn the open dialog.
    g.frames(1);
    bool overlay_prompt = false;
    for (const DrawCall& call : g.game->draw_record()) {
      if (call.layer == Layer::overlay && call.text == "Your name?") overlay_prompt = true;
    }
    EXPECT_EQ(overlay_prompt, c.interactive);
    // The whole input is queued first and then handled in order within one frame.
    for (const Input& in : c.inputs) g.input(in.kind, 0, 0, in.key, in.text);
    g.frames(1);  // the answer reaches the instances in the frame that takes the input
    // Exactly one answer must arrive. The check stops the test otherwise, because the next line
    // reads the first element.
    ASSERT_EQ(g.s().dialog_answers.size(), 1u);
    const engine::AsyncEvent& answer = g.s().dialog_answers[0];
    EXPECT_EQ(answer.number("id"), id);
    EXPECT_EQ(answer.number("status"), c.status);
    EXPECT_EQ(answer.text("result"), c.result);
    EXPECT_FALSE(g.game->dialogs().open());
  }
}

}  // namespace

// ------------------------------------------------------------------------ audio

namespace {

TEST(MixerAudio, PlayingStoppingAndAskingGoByTheSound) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);  // a device that plays into nothing, on any machine
  MediaAssets assets;
  fs::create_directories(assets.folder() / "sounds");
  // One second of silence: 8-bit mono at 8000 Hz.
  std::string wav = "RIFF";
  // WAV numbers are stored with the lowest byte first: 8000 is 0x1F40 and becomes 40 1F 00 00.
  auto u32 = [&wav](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) wav += char((v >> (8 * k)) & 0xFF);
  };
  auto u16 = [&wav](std::uint16_t v) {
    wav += char(v & 0xFF);
    wav += char(v >> 8);
  };
  // The RIFF size counts everything after this field: 4 bytes for "WAVE", 24 for the format chunk
  // and 8 for the data chunk's header make 36, plus 8000 samples.
  u32(36 + 8000);
  wav += "WAVEfmt ";
  // In order: format chunk length 16, PCM, one channel, 8000 samples a second, 8000 bytes a
  // second, one byte per sample frame and 8 bits per sample. The comma operator runs the calls
  // from left to right, so the bytes are appended in this order.
  u32(16), u16(1), u16(1), u32(8000), u32(8000), u16(1), u16(8);
  wav += "data";
  u32(8000);
  // 8-bit WAV samples are unsigned, so silence is the midpoint 0x80 and not 0.
  wav += std::string(8000, char(0x80));
  for (const char* name : {"Media_One_snd", "Media_Two_snd"}) {
    std::ofstream(assets.folder() / "sounds" / (std::string(name) + ".wav"), std::ios::binary)
        << wav;
  }
  auto audio = engine::make_mixer_audio(assets.folder());
  if (!audio) GTEST_SKIP() << "no audio device, not even the dummy one";
  // Started twice on purpose, so that stopping by name later has two voices to end.
  audio->play("Media_One_snd", 0, false);
  audio->play("Media_One_snd", 0, false);
  audio->play("Media_Two_snd", 0, true);
  // There is no file for this name. The request must do no harm and must not count as playing.
  audio->play("Media_Missing_snd", 0, false);
  // The sounds last one second, so the checks that expect one to be playing have to follow the
  // start without delay.
  EXPECT_TRUE(audio->is_playing("Media_One_snd"));
  EXPECT_TRUE(audio->is_playing("Media_Two_snd"));
  EXPECT_FALSE(audio->is_playing("Media_Missing_snd"));
  audio->stop("Media_One_snd");  // both of its voices
  EXPECT_FALSE(audio->is_playing("Media_One_snd"));
  EXPECT_TRUE(audio->is_playing("Media_Two_snd"));
  audio->stop_all();
  EXPECT_FALSE(audio->is_playing("Media_Two_snd"));
  // The list keeps the requests in call order, including the repeated one and the one without a
  // file, and stopping the sounds takes nothing out of it.
  EXPECT_EQ(audio->played(), (std::vector<std::string>{"Media_One_snd", "Media_One_snd",
                                                       "Media_Two_snd", "Media_Missing_snd"}));
}

}  // namespace
