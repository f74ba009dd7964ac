// The running game: rooms, instances, the frame, and every engine facility that game code uses.
//
// One frame runs these phases, in order: asynchronous results that arrived since the last frame;
// timers; input (keys, then press and release on instances, then release anywhere, then hold
// anywhere); step; motion; collisions; end step; animation and particles; draw (world by depth,
// lower depths later, then GUI), unless the draw pass is switched off. Within a phase instances act
// in creation order, persistent or not; an instance created during a phase takes part from the next
// phase on (also as the other party of a collision). Room changes, restarts and the game's end take
// effect at the end of the frame.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets.hpp"
#include "engine/audio.hpp"
#include "engine/backend.hpp"
#include "engine/draw.hpp"
#include "engine/instance.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "engine/storage.hpp"

namespace engine {

class Particles;
class Dialogs;
class Game;

// Something a platform layer shows over the game (advertising): updated every frame, drawn after
// the GUI layer in window pixels, and it may take a pointer press before the game sees it.
class Overlay {
 public:
  virtual ~Overlay() = default;
  virtual void update(Game& game) { (void)game; }
  virtual void draw(Game& game) { (void)game; }
  // True when the press landed on the overlay and must not reach the game.
  virtual bool take_press(Game& game, double window_x, double window_y) {
    (void)game, (void)window_x, (void)window_y;
    return false;
  }
};

enum class Platform { desktop, android, ios, win8 };
const char* platform_name(Platform p);
std::optional<Platform> parse_platform(const std::string& name);

struct View {
  double x = 0, y = 0, w = 1024, h = 768;
};

struct BackgroundDef {
  std::string sprite;
  double hspeed = 0;
};

struct Placement {
  std::string class_name;
  double x = 0, y = 0;
};

struct RoomDef {
  std::string name;
  int speed = 60;
  bool persistent = false;
  double width = 1024, height = 768;
  View view;
  Colour colour = kBlack;  // cleared to this before the backgrounds
  std::vector<BackgroundDef> backgrounds;
  std::vector<Placement> instances;
};

// Reads the room list: `room NAME [persistent] [speed N] [size W H] [view X Y W H] [colour C]`,
// then `background SPRITE [hspeed H]` and `place CLASS X Y` lines for that room; `#` comments.
std::vector<RoomDef> parse_rooms(const std::string& text, std::string& error);
// Reads and parses a room-list file; an unreadable file is an error too.
std::vector<RoomDef> load_rooms(const std::filesystem::path& file, std::string& error);

// Input that reaches the game from a window or a script, applied at the start of the next frame.
struct InputEvent {
  enum class Kind { press, move, release, key, text, dialog_ok, dialog_cancel, resize, quit };
  Kind kind;
  double x = 0, y = 0;  // window pixels (press, move, release); width and height (resize)
  int key = 0;
  std::string text;
};

// The pointer as the game sees it in the current frame.
struct Pointer {
  double window_x = 0, window_y = 0;
  bool held = false;
  bool pressed = false;   // went down in this frame
  bool released = false;  // went up in this frame
};

struct GameConfig {
  Platform platform = Platform::desktop;
  bool browser = false;     // the game runs in a web browser
  std::int64_t seed = 0;    // 0: seed from the clock, unless seed_given
  bool seed_given = false;  // the seed was asked for, even when it is 0
  std::filesystem::path data_dir;
  std::filesystem::path asset_dir;
  // The log, every line of it with its level; nullptr discards.
  std::function<void(const std::string&, LogLevel)> log;
  bool record_draws = false;
};

class Game {
 public:
  Game(GameConfig config, std::vector<RoomDef> rooms, std::unique_ptr<Backend> backend);
  virtual ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Enters the first room (placing its instances). Call once before the first frame.
  void start();
  // Runs one whole frame.
  void run_frame();
  bool ended() const { return ended_; }
  std::int64_t frame() const { return frame_; }

  // --- instances
  Instance* create(const ClassInfo& cls, double x, double y);
  template <class T>
  T* create(double x, double y) {
    return static_cast<T*>(create(T::static_class(), x, y));
  }
  Instance* find(InstanceId id) const;
  template <class T>
  T* find(InstanceId id) const {
    Instance* i = find(id);
    return i && i->is_a<T>() ? static_cast<T*>(i) : nullptr;
  }
  bool exists(InstanceId id) const { return find(id) != nullptr; }
  bool exists(const ClassInfo& cls) const { return first(cls) != nullptr; }
  template <class T>
  bool exists() const {
    return exists(T::static_class());
  }
  Instance* first(const ClassInfo& cls) const;
  template <class T>
  T* first() const {
    return static_cast<T*>(first(T::static_class()));
  }
  // Every live instance of a class and its descendants, as they stand now.
  std::vector<Instance*> all(const ClassInfo& cls) const;
  // Runs fn for each of them; instances created meanwhile are left out.
  template <class T, class F>
  void with_all(F&& fn) {
    const ClassInfo& cls = T::static_class();
    const std::size_t count = order_.size();
    const Members& members = members_of(cls);
    // By position: fn may create instances, which extends the list.
    for (std::size_t m = 0; m < members.at.size() && members.at[m] < count; ++m) {
      Instance* i = order_[members.at[m]];
      if (i->alive()) fn(*static_cast<T*>(i));
    }
  }
  void remove_all(const ClassInfo& cls);
  template <class T>
  void remove_all() {
    remove_all(T::static_class());
  }
  // Does any instance of the class have a bounding box that meets the rectangle?
  bool any_meets(const ClassInfo& cls, const Box& rect, const Instance* except = nullptr) const;
  std::size_t instance_count() const;
  // Every live instance of the current room and every persistent one, in creation order.
  std::vector<Instance*> instances() const;

  // --- rooms
  void goto_room(const std::string& name);
  void goto_next_room();
  void restart_room();
  void restart_game();
  void end_game();
  const RoomDef& room() const;
  const std::string& room_name() const { return room().name; }
  // Index of the current room in the room list (particle systems belong to a room).
  std::size_t room_index() const { return current_room_; }
  int room_speed() const { return room().speed; }
  bool room_exists(const std::string& name) const;
  std::vector<std::string> room_names() const;
  View view() const { return room().view; }
  double background_hspeed(int layer) const;
  void set_background_hspeed(int layer, double speed);
  double background_offset(int layer) const;

  // --- drawing
  DrawState& draw_state() { return draw_state_; }
  void set_colour(Colour c) { draw_state_.colour = c; }
  void set_alpha(double a) { draw_state_.alpha = a; }
  void set_halign(HAlign a) { draw_state_.halign = a; }
  void set_valign(VAlign a) { draw_state_.valign = a; }
  void set_font() { draw_state_.font_set = true; }
  void draw_sprite(const Sprite* sprite, double frame, double x, double y, double xscale = 1,
                   double yscale = 1, double angle = 0, Colour tint = kWhite, double alpha = 1);
  void draw_sprite(const std::string& sprite, double frame, double x, double y, double xscale = 1,
                   double yscale = 1, double angle = 0, Colour tint = kWhite, double alpha = 1);
  // Text in the one font, with the shared colour, opacity and alignment; '#' breaks lines.
  void draw_text(double x, double y, const std::string& text, double xscale = 1, double yscale = 1,
                 double angle = 0);
  void draw_line(double x1, double y1, double x2, double y2, Colour colour);
  void draw_rectangle(double x1, double y1, double x2, double y2, bool outline = false);
  void draw_rectangle_gradient(double x1, double y1, double x2, double y2, Colour top,
                               Colour bottom);
  void draw_call(DrawCall call);  // for engine parts (particles, overlays)
  bool draw_enabled() const { return draw_enabled_; }
  void set_draw_enabled(bool on) { draw_enabled_ = on; }
  // Whether anyone looks at the coming frames' pictures: a headless run draws only the frames it
  // saves or dumps. The runner's switch; the one above is the game's own frame skipping.
  bool draw_pass_wanted() const { return draw_pass_wanted_; }
  void set_draw_pass_wanted(bool on) { draw_pass_wanted_ = on; }
  // The draw calls of the last drawn frame (when recording is on).
  const std::vector<DrawCall>& draw_record() const { return draw_record_; }
  void set_record_draws(bool on) { record_draws_ = on; }
  // Where the view lands in the window (letterboxed to keep its proportions).
  Rect view_port() const;
  bool save_screenshot(const std::string& path);

  // --- input
  void push_input(InputEvent event) { pending_input_.push_back(std::move(event)); }
  const Pointer& pointer() const { return pointer_; }
  double pointer_room_x() const;
  double pointer_room_y() const;
  // GUI pixels: window pixels counted from the corner of the view's place in the window.
  double pointer_gui_x() const;
  double pointer_gui_y() const;
  bool key_pressed(int key) const;

  // --- window, display, GUI layer
  int window_width() const { return backend_->window_width(); }
  int window_height() const { return backend_->window_height(); }
  int display_width() const { return backend_->display_width(); }
  int display_height() const { return backend_->display_height(); }
  double display_dpi_x() const { return backend_->display_dpi_x(); }
  double display_dpi_y() const { return backend_->display_dpi_y(); }
  // The GUI layer covers the view's place in the window (view_port), so GUI drawings line up with
  // the world at every window shape.
  int gui_width() const;
  int gui_height() const;
  bool fullscreen() const { return backend_->fullscreen(); }
  void set_fullscreen(bool on) { backend_->set_fullscreen(*this, on); }
  // The backend reports a new window size; resize handlers run before the next frame.
  void window_resized();
  void open_url(const std::string& url) { backend_->open_url(url); }
  Backend& backend() { return *backend_; }

  // --- audio
  Audio& audio() { return backend_->audio(); }
  void play_sound(const std::string& sound, int priority = 0, bool loop = false) {
    audio().play(sound, priority, loop);
  }
  void stop_sound(const std::string& sound) { audio().stop(sound); }
  bool sound_playing(const std::string& sound) const { return backend_->audio().is_playing(sound); }

  // --- dialogs and asynchronous results
  // Opens the text-input dialog; its answer arrives later as an asynchronous dialog result with
  // "id", "status" (1 OK, 0 Cancel) and "result" (the text).
  int get_string_async(const std::string& prompt, const std::string& default_text);
  void show_message(const std::string& text);
  Dialogs& dialogs() { return *dialogs_; }
  enum class AsyncKind { dialog, social, network };
  void post_async(AsyncKind kind, AsyncEvent event);
  // Overlays are not owned; each must outlive the game or be removed first.
  void add_overlay(Overlay* overlay) { overlays_.push_back(overlay); }
  void remove_overlay(Overlay* overlay) { std::erase(overlays_, overlay); }

  // --- storage, random numbers, log, time, platform
  Storage& storage() { return storage_; }
  Random& random() { return random_; }
  Random& effects_random() { return effects_random_; }
  void log(const std::string& line, LogLevel level = LogLevel::debug) const;
  // The game's own switch for showing its debug lines (an options control, say); off when unset.
  void set_debug_log_switch(std::function<bool()> on) { debug_log_switch_ = std::move(on); }
  bool debug_log_switched_on() const { return debug_log_switch_ && debug_log_switch_(); }
  std::int64_t micros() const;
  void set_clock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }
  double fps() const { return fps_; }
  double fps_real() const { return fps_real_; }
  void set_fps(double fps, double fps_real) {
    fps_ = fps;
    fps_real_ = fps_real;
  }
  Platform platform() const { return config_.platform; }
  bool browser() const { return config_.browser; }
  const GameConfig& config() const { return config_; }
  Assets& assets() { return assets_; }
  const Sprite* sprite(const std::string& name) const;
  Particles& particles() { return *particles_; }
  [[noreturn]] void fatal_error(const std::string& message);

  // Writes the state dump: frame, room, sizes, view, globals, instances.
  std::string dump_state() const;
  std::string dump_draws() const;

 protected:
  // Game-wide state of the game built on the engine (the global record).
  virtual void dump_globals(StateWriter& out) const { (void)out; }
  // Called by a restart after every instance is gone, before the first room is entered again.
  virtual void on_restart() {}

 private:
  struct RoomState;
  struct Stamp;
  struct Candidates;
  RoomState& current();
  const RoomState& current() const;
  void enter_room(std::size_t index);
  void leave_room();
  void apply_input();
  void deliver_async();
  void run_timers();
  void run_input();
  void run_collisions();
  void run_animation();
  void run_draw();
  void end_of_frame();
  void compact();
  template <class F>
  void each(F&& fn);
  // The same for the instances whose class passes `wants`, tested without touching the others.
  template <class W, class F>
  void each_where(W&& wants, F&& fn);
  // Sets order_ afresh from the persistent instances and the current room's.
  void rebuild_order();
  // The instances of a class (and its descendants) among the first `count` of order_, gathered
  // once per collision phase.
  Candidates& collision_candidates(const ClassInfo& cls, std::size_t count);
  std::vector<Instance*>& list_of(const Instance& i);
  std::int64_t clock_of(const Instance& i) const;
  friend class Instance;

  GameConfig config_;
  std::vector<RoomDef> room_defs_;
  std::unique_ptr<Backend> backend_;
  Assets assets_;
  Storage storage_;
  Random random_;
  Random effects_random_;
  std::unique_ptr<Particles> particles_;
  std::unique_ptr<Dialogs> dialogs_;
  std::vector<std::unique_ptr<RoomState>> rooms_;
  std::size_t current_room_ = 0;
  std::vector<std::unique_ptr<Instance>> owned_;  // every instance, alive or awaiting compaction
  std::vector<Instance*> persistent_;
  // The current room's instances and the persistent ones, merged in creation order (dead ones too,
  // until the end of the frame): appended on creation, set afresh on entering a room.
  std::vector<Instance*> order_;
  std::vector<const ClassInfo*> order_classes_;  // the class of each of order_, side by side
  // Where the instances of one class (and its descendants) stand in order_, ascending: found
  // once, extended as order_ grows, and found afresh once order_ has been compacted or rebuilt.
  struct Members {
    const ClassInfo* cls = nullptr;
    std::vector<std::size_t> at;
    std::size_t scanned = 0;
    std::uint64_t epoch = 0;
  };
  const Members& members_of(const ClassInfo& cls) const;
  mutable std::deque<Members> members_;  // a deque, so each stays put while others are added
  std::uint64_t order_epoch_ = 1;        // counts the compactions and rebuilds of order_
  bool removed_ = false;                 // some instance died since the last compaction
  struct Candidates {
    const ClassInfo* cls = nullptr;
    std::vector<Instance*> list;
    // Their bounding boxes, good while no collision handler has run since they were taken; one
    // that cannot collide (removed, or without a sprite) has a box that meets nothing.
    std::vector<Box> boxes;
    std::uint64_t boxes_at = ~std::uint64_t(0);
  };
  // Takes the candidates' boxes afresh unless no handler has run since they were taken.
  void refresh_boxes(Candidates& c) const;
  // The first of c's candidates from `from` on whose box meets `mine`, or c.list.size().
  static std::size_t next_meeting(const Candidates& c, const Box& mine, std::size_t from);
  std::uint64_t collision_handlers_run_ = 0;
  std::deque<Candidates> candidates_;  // the first candidates_used_ are this phase's
  std::size_t candidates_used_ = 0;
  std::unordered_map<InstanceId, Instance*> by_id_;
  InstanceId next_id_ = 100000;
  std::int64_t frame_ = 0;
  std::int64_t phase_stamp_ = 0;
  enum class Pending { none, room, next_room, restart_room, restart_game, end_game };
  Pending pending_ = Pending::none;
  std::string pending_room_;
  bool ended_ = false;
  bool started_ = false;
  bool in_room_change_ = false;
  DrawState draw_state_;
  Layer draw_layer_ = Layer::world;
  bool draw_enabled_ = true;
  bool draw_pass_wanted_ = true;
  bool record_draws_ = false;
  std::vector<DrawCall> draw_record_;
  std::vector<DrawCall> frame_draws_;
  std::deque<InputEvent> pending_input_;
  Pointer pointer_;
  std::vector<int> keys_pressed_;
  bool resize_pending_ = false;
  std::vector<std::pair<AsyncKind, AsyncEvent>> pending_async_;
  std::vector<Overlay*> overlays_;
  std::function<std::int64_t()> clock_;
  std::function<bool()> debug_log_switch_;
  double fps_ = 60, fps_real_ = 60;
  mutable std::vector<std::string> missing_sprites_;  // reported once each
};

// Writes JSON for state dumps: objects of named fields.
class StateWriter {
 public:
  void field(const std::string& name, double value);
  void field(const std::string& name, const std::string& value);
  void field(const std::string& name, const char* value) { field(name, std::string(value)); }
  void field(const std::string& name, bool value) { field(name, value ? 1.0 : 0.0); }
  void field(const std::string& name, int value) { field(name, double(value)); }
  void field(const std::string& name, std::int64_t value) { field(name, double(value)); }
  void field(const std::string& name, std::uint64_t value) { field(name, double(value)); }
  void raw(const std::string& name, const std::string& json);
  std::string json() const { return "{" + body_ + "}"; }

 private:
  void key(const std::string& name);
  std::string body_;
};

std::string json_quote(const std::string& text);

}  // namespace engine
