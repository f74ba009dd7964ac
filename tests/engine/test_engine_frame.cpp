// The frame: the order of its phases, what instances created or removed during a frame take part
// in, and the timer rule.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_probe.hpp"

using engine_probe::probe;
using engine_probe::ProbeWorld;
using Kind = engine::InputEvent::Kind;

namespace {

// ------------------------------------------------------------------ phase order

class TestProbe_Wall_obj : public engine::Instance {
  // No handlers: the wall only gives the recorder something to collide with.
  ENGINE_CLASS(TestProbe_Wall_obj, engine::Instance)
  static constexpr const char* class_sprite = engine_probe::kCornerSprite;
};
ENGINE_REGISTER(TestProbe_Wall_obj);

// Writes one line for each handler the engine calls, so the order of the lines is the order of the
// phases. The values of x and image_index in them show when movement and animation happen in
// between.
class TestProbe_Recorder_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Recorder_obj, engine::Instance)
  static constexpr const char* class_sprite = engine_probe::kCentreSprite;
  // One image a frame; the sprite has 8, so the index does not wrap within these tests.
  void on_create() override { image_speed = 1; }
  void note(const std::string& e) {
    // Only frame 2 is recorded. Frame 1 serves to get the pointer down and the timer counting.
    if (game().frame() == 2) probe(*this).note(e);
  }
  void on_timer_0() override { note("timer"); }
  void on_key_press(int key) override { note(key == engine::kKeyS ? "key S" : "key ?"); }
  void on_press() override { note("press"); }
  void on_release() override { note("release"); }
  void on_global_release() override { note("release anywhere"); }
  void on_global_hold() override { note("hold anywhere"); }
  void on_step() override { note("step x=" + engine::number_text(x)); }
  void on_wall(TestProbe_Wall_obj&) { note("collision x=" + engine::number_text(x)); }
  void declare_collisions(engine::Collisions& c) const override {
    c.on(&TestProbe_Recorder_obj::on_wall);
  }
  void on_end_step() override { note("end step image=" + engine::number_text(image_index)); }
  void on_draw() override { note("draw image=" + engine::number_text(image_index)); }
  void on_draw_gui() override { note("gui draw"); }
};
ENGINE_REGISTER(TestProbe_Recorder_obj);

// One crowded frame makes every phase leave a trace. The recorder's sprite has its origin in the
// middle, so its box is 84..116 both ways: the pointer at (100, 100) is inside it, and the wall at
// 110..142 by 90..122 overlaps it before and after the move.
TEST(EngineFrame, PhasesRunInTheFixedOrder) {
  ProbeWorld w;
  auto* r = w->create<TestProbe_Recorder_obj>(100, 100);
  w->create<TestProbe_Wall_obj>(110, 90);
  // Set before frame 1, so a count of 2 comes due in frame 2, the recorded one.
  r->set_timer(0, 2);
  // Puts the pointer down in frame 1, so that the release queued for frame 2 ends a real press.
  w.input(Kind::press, 100, 100);
  w.frames(1);
  // A release and a new press in one frame: press, release, release anywhere and hold all run.
  r->hspeed = 3;
  w.input(Kind::release, 100, 100);
  w.input(Kind::press, 100, 100);
  w.input(Kind::key, 0, 0, engine::kKeyS);
  w.frames(1);
  // x goes from 100 to 103 between step and collision, so movement lies between those phases. The
  // image goes from 1 to 2 between end step and draw, so animation advances there.
  std::vector<std::string> expected = {"timer",          "key S",
                                       "press",          "release",
                                       "release anywhere", "hold anywhere",
                                       "step x=100",     "collision x=103",
                                       "end step image=1", "draw image=2",
                                       "gui draw"};
  EXPECT_EQ(w->events, expected);
}

// The pressed and released flags last for one frame each, while held stays true from the press
// until the release.
TEST(EngineFrame, PressCountsInItsFrameAndHoldRunsWhileDown) {
  ProbeWorld w;
  w->create<TestProbe_Recorder_obj>(100, 100);
  w.input(Kind::press, 100, 100);
  w.frames(1);
  EXPECT_TRUE(w->pointer().pressed);
  EXPECT_TRUE(w->pointer().held);
  w.frames(1);  // frame 2: still held, no new press
  EXPECT_FALSE(w->pointer().pressed);
  EXPECT_TRUE(w->pointer().held);
  // The recorder notes frame 2 alone, so the press of frame 1 must not show up, while the
  // continued hold shows once.
  EXPECT_EQ(std::count(w->events.begin(), w->events.end(), "press"), 0);
  EXPECT_EQ(std::count(w->events.begin(), w->events.end(), "hold anywhere"), 1);
  // Let go far outside the recorder's box: the pointer state does not depend on what lies under
  // it.
  w.input(Kind::release, 900, 700);
  w.frames(1);
  EXPECT_TRUE(w->pointer().released);
  EXPECT_FALSE(w->pointer().held);
  w.frames(1);
  EXPECT_FALSE(w->pointer().released);
}

class TestProbe_Painter_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Painter_obj, engine::Instance)
  void on_draw() override { probe(*this).note("draw " + engine::number_text(depth)); }
  void on_draw_gui() override { probe(*this).note("gui " + engine::number_text(depth)); }
};
ENGINE_REGISTER(TestProbe_Painter_obj);

// World drawing goes from high depth to low, so lower depths end up on top. The gui pass ignores
// depth and keeps the order of creation: 0, 10, -5, 10.
TEST(EngineFrame, WorldDrawsByDepthLowerLaterThenGuiInCreationOrder) {
  ProbeWorld w;
  for (double d : {0.0, 10.0, -5.0, 10.0}) w->create<TestProbe_Painter_obj>(0, 0)->depth = d;
  w.frames(1);
  std::vector<std::string> expected = {"draw 10", "draw 10", "draw 0", "draw -5",
                                       "gui 0",   "gui 10",  "gui -5", "gui 10"};
  EXPECT_EQ(w->events, expected);
  w->events.clear();
  // Switching drawing off silences the gui handlers as well as the world ones.
  w->set_draw_enabled(false);
  w.frames(1);
  EXPECT_TRUE(w->events.empty());
}

// ------------------------------------------------------------------ creation

class TestProbe_Newbie_obj : public engine::Instance {
  // The newcomer whose first frames are under test. It notes every phase it takes part in,
  // together with the frame number.
  ENGINE_CLASS(TestProbe_Newbie_obj, engine::Instance)
  void on_create() override {
    probe(*this).note_frame("create");
    // With a count of 1 this fires in the next frame, never in the frame of creation, whichever
    // phase created it.
    set_timer(0, 1);
    // At 5 pixels a frame, x in the end step tells how many movement phases it has been through.
    hspeed = 5;
  }
  void on_timer_0() override { probe(*this).note_frame("timer"); }
  void on_global_hold() override { probe(*this).note_frame("hold"); }
  void on_step() override { probe(*this).note_frame("step"); }
  void on_end_step() override { probe(*this).note_frame("end step x=" + engine::number_text(x)); }
  void on_draw() override { probe(*this).note_frame("draw"); }
  void on_draw_gui() override { probe(*this).note_frame("gui"); }
};
ENGINE_REGISTER(TestProbe_Newbie_obj);

// Listed in the order in which the phases run; the creation test compares these values with <=,
// and phase_name uses them as indexes, so a new phase must go in at its proper place.
enum class Phase { timer, hold, step, end_step, draw, gui };

// The names must stay in step with the order of Phase, as the value is the index.
std::string phase_name(Phase p) {
  static const char* const names[] = {"timer", "hold", "step", "end_step", "draw", "gui"};
  return names[static_cast<int>(p)];
}

// Creates one newcomer in a chosen phase of frame 1. Every handler calls spawn with its own phase,
// and spawn ignores all but the chosen one.
class TestProbe_Spawner_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Spawner_obj, engine::Instance)
  Phase phase = Phase::step;
  // Makes the timer handler run in frame 1, so that the timer phase can be chosen too.
  void on_create() override { set_timer(0, 1); }
  void spawn(Phase p) {
    if (p == phase && game().frame() == 1) {
      game().create<TestProbe_Newbie_obj>(0, 0);
      // Noted after create returns, so its place in the record shows that the newcomer's create
      // handler ran inside the call.
      probe(*this).note_frame("creator goes on");
    }
  }
  void on_timer_0() override { spawn(Phase::timer); }
  void on_global_hold() override { spawn(Phase::hold); }
  void on_step() override { spawn(Phase::step); }
  void on_end_step() override { spawn(Phase::end_step); }
  void on_draw() override { spawn(Phase::draw); }
  void on_draw_gui() override { spawn(Phase::gui); }
};
ENGINE_REGISTER(TestProbe_Spawner_obj);

struct CreationCase {
  Phase phase;
  std::vector<std::string> first_frame;  // the newcomer's events in the frame of its creation
};

class EngineCreation : public ::testing::TestWithParam<CreationCase> {};

// A newcomer must not be visited by the phase that is running when it is made, but must be by
// every later phase of that frame. The second frame then checks that it has become an ordinary
// instance.
TEST_P(EngineCreation, NewInstanceSkipsTheRunningPhaseButTakesPartInLaterOnes) {
  ProbeWorld w;
  w->create<TestProbe_Spawner_obj>(0, 0)->phase = GetParam().phase;
  // Without a pointer held down the hold phase would call no handler. It is never released, so it
  // covers the second frame as well.
  w.input(Kind::press, 1, 1);
  w.frames(1);
  std::vector<std::string> expected = {"F1 create", "F1 creator goes on"};
  for (const auto& e : GetParam().first_frame) expected.push_back("F1 " + e);
  EXPECT_EQ(w->events, expected);
  // The next frame it takes part in everything; its timer set in the create handler fires.
  w->events.clear();
  w.frames(1);
  // Made in the timer, hold or step phase, the newcomer moves in both frames and reaches 10. Made
  // in the end step or later, it misses the first move and reaches 5.
  int moved = GetParam().phase <= Phase::step ? 10 : 5;
  std::vector<std::string> second = {"F2 timer", "F2 hold", "F2 step",
                                     "F2 end step x=" + std::to_string(moved), "F2 draw", "F2 gui"};
  EXPECT_EQ(w->events, second);
}

// Each case loses the phases up to and including its own. One made in the step phase still has x=5
// at the end step, because movement comes after the steps.
INSTANTIATE_TEST_SUITE_P(
    EveryPhase, EngineCreation,
    ::testing::Values(
        CreationCase{Phase::timer, {"hold", "step", "end step x=5", "draw", "gui"}},
        CreationCase{Phase::hold, {"step", "end step x=5", "draw", "gui"}},
        CreationCase{Phase::step, {"end step x=5", "draw", "gui"}},
        CreationCase{Phase::end_step, {"draw", "gui"}},
        CreationCase{Phase::draw, {"gui"}},
        CreationCase{Phase::gui, {}}),
    [](const auto& info) { return phase_name(info.param.phase); });

// Its step is defined further down, since it needs the complete TestProbe_Made_obj.
class TestProbe_Maker_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Maker_obj, engine::Instance)
  void on_step() override;
};
ENGINE_REGISTER(TestProbe_Maker_obj);

class TestProbe_Made_obj : public engine::Instance {
  // The value differs from its initial 0 only once the create handler has run, which lets the
  // creator prove it has.
  ENGINE_CLASS(TestProbe_Made_obj, engine::Instance)
  int value = 0;
  void on_create() override { value = 7; }
};
ENGINE_REGISTER(TestProbe_Made_obj);

void TestProbe_Maker_obj::on_step() {
  auto* made = game().create<TestProbe_Made_obj>(3, 4);
  probe(*this).note("made value=" + std::to_string(made->value) + " at " +
                    engine::number_text(made->x) + "," + engine::number_text(made->y));
}

// Value and position are read in the very handler that called create, so a delayed create handler
// would show as value=0.
TEST(EngineCreation, CreateHandlerRunsBeforeTheCreatorGoesOn) {
  ProbeWorld w;
  w->create<TestProbe_Maker_obj>(0, 0);
  w.frames(1);
  EXPECT_EQ(w->events, std::vector<std::string>{"made value=7 at 3,4"});
}

// ------------------------------------------------------------------ removal

class TestProbe_Victim_obj : public engine::Instance {
  // The step and end step handlers are there to leave a trace if the engine calls them after the
  // removal, which the test expects not to see.
  ENGINE_CLASS(TestProbe_Victim_obj, engine::Instance)
  static constexpr const char* class_sprite = engine_probe::kCornerSprite;
  void on_destroy() override { probe(*this).note("destroy " + std::to_string(id())); }
  void on_step() override { probe(*this).note("victim step"); }
  void on_end_step() override { probe(*this).note("victim end step"); }
};
ENGINE_REGISTER(TestProbe_Victim_obj);

// Removes its target by id, then asks every kind of query about it within the same handler.
class TestProbe_Remover_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Remover_obj, engine::Instance)
  engine::InstanceId target = 0;
  void on_step() override {
    // In the second frame find returns null, so the handler leaves before adding another note.
    auto* v = game().find(target);
    if (!v) return;
    v->remove();
    v->remove();  // a second removal does nothing
    auto& g = game();
    // The query box 0..100 would cover the victim at 10..42, so meets=0 comes from the removal,
    // not from distance. The count of 1 is the remover itself.
    probe(*this).note("goes on: exists=" + std::to_string(g.exists(target)) +
                      " class=" + std::to_string(g.exists<TestProbe_Victim_obj>()) +
                      " all=" + std::to_string(g.all(TestProbe_Victim_obj::static_class()).size()) +
                      " meets=" +
                      std::to_string(g.any_meets(TestProbe_Victim_obj::static_class(),
                                                 engine::Box{0, 0, 100, 100})) +
                      " count=" + std::to_string(g.instance_count()));
  }
};
ENGINE_REGISTER(TestProbe_Remover_obj);

// The remover is created first so that its step comes before the victim's; the other way round the
// victim would take its step and note it.
TEST(EngineRemoval, RemovedInstanceLeavesQueriesAtOnceAndDestroyRunsOnce) {
  ProbeWorld w;
  auto* remover = w->create<TestProbe_Remover_obj>(0, 0);
  auto* victim = w->create<TestProbe_Victim_obj>(10, 10);
  remover->target = victim->id();
  // Taken now, so that the victim need not be read after the frames have removed it.
  std::string id = std::to_string(victim->id());
  w.frames(2);
  std::vector<std::string> expected = {"destroy " + id,
                                       "goes on: exists=0 class=0 all=0 meets=0 count=1"};
  EXPECT_EQ(w->events, expected);  // the victim's own step and end step never ran
}

class TestProbe_SelfRemover_obj : public engine::Instance {
  // The notes on alive show that the instance already counts as dead when its destroy handler
  // runs, and still does when its step goes on afterwards.
  ENGINE_CLASS(TestProbe_SelfRemover_obj, engine::Instance)
  void on_destroy() override { probe(*this).note("destroy alive=" + std::to_string(alive())); }
  void on_step() override {
    remove();
    probe(*this).note("step goes on alive=" + std::to_string(alive()));
  }
  void on_end_step() override { probe(*this).note("end step"); }
  void on_draw() override { probe(*this).note("draw"); }
};
ENGINE_REGISTER(TestProbe_SelfRemover_obj);

// Three frames run but only the first leaves notes: the removed instance gets no end step or draw
// in that frame and no step in the next ones.
TEST(EngineRemoval, SelfRemovalLetsTheHandlerFinishAndEndsLaterPhases) {
  ProbeWorld w;
  w->create<TestProbe_SelfRemover_obj>(0, 0);
  w.frames(3);
  std::vector<std::string> expected = {"destroy alive=0", "step goes on alive=0"};
  EXPECT_EQ(w->events, expected);
  EXPECT_EQ(w->instance_count(), 0u);
}

// Removes itself halfway through its own creation, with a note on either side.
class TestProbe_Stillborn_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Stillborn_obj, engine::Instance)
  void on_create() override {
    probe(*this).note("create begins");
    remove();
    probe(*this).note("create ends");
  }
  void on_destroy() override { probe(*this).note("destroy"); }
  void on_step() override { probe(*this).note("step"); }
};
ENGINE_REGISTER(TestProbe_Stillborn_obj);

// create still hands back a usable pointer here, although the instance is already dead and cannot
// be found by its id. The test reads that pointer only before running frames.
TEST(EngineRemoval, RemovalInsideTheCreateHandlerLetsItRunToItsEnd) {
  ProbeWorld w;
  auto* s = w->create<TestProbe_Stillborn_obj>(0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->alive());
  EXPECT_FALSE(w->exists(s->id()));
  w.frames(2);
  std::vector<std::string> expected = {"create begins", "destroy", "create ends"};
  EXPECT_EQ(w->events, expected);
}

// Leaves a successor behind when destroyed. The limit of 3 generations ends the chain even if the
// successors were removed in turn.
class TestProbe_Shard_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Shard_obj, engine::Instance)
  int generation = 0;
  void on_destroy() override {
    if (generation < 3) game().create<TestProbe_Shard_obj>(0, 0)->generation = generation + 1;
  }
};
ENGINE_REGISTER(TestProbe_Shard_obj);

// Inherits the destroy handler, which makes a plain TestProbe_Shard_obj, so a child does not leave
// another child.
class TestProbe_ShardChild_obj : public TestProbe_Shard_obj {
  ENGINE_CLASS(TestProbe_ShardChild_obj, TestProbe_Shard_obj)
};
ENGINE_REGISTER(TestProbe_ShardChild_obj);

// remove_all must take only what existed when it was called. If it also swept up the newcomers,
// their own destroy handlers would carry on to generation 3 and nothing would be left, instead of
// four shards of generation 1.
TEST(EngineRemoval, RemoveAllTakesDescendantsAndSparesWhatDestroyHandlersCreate) {
  ProbeWorld w;
  for (int k = 0; k < 3; ++k) w->create<TestProbe_Shard_obj>(0, 0);
  w->create<TestProbe_ShardChild_obj>(0, 0);
  w->remove_all<TestProbe_Shard_obj>();
  // Four removed, each destroy handler made one new shard, which stays.
  auto left = w->all(TestProbe_Shard_obj::static_class());
  ASSERT_EQ(left.size(), 4u);
  for (auto* i : left) {
    EXPECT_EQ(i->class_info().name, "TestProbe_Shard_obj");
    EXPECT_EQ(static_cast<TestProbe_Shard_obj*>(i)->generation, 1);
  }
  // A frame later the four are still there, so none of them was merely waiting to be cleared away.
  w.frames(1);
  EXPECT_EQ(w->instance_count(), 4u);
}

// ------------------------------------------------------------------ timers

class TestProbe_Clock_obj : public engine::Instance {
  // Keeps the frame number of each firing, so a test can check both when its timer fired and that
  // it did so only once.
  ENGINE_CLASS(TestProbe_Clock_obj, engine::Instance)
  std::vector<std::int64_t> fired;
  void on_timer_1() override {
    fired.push_back(game().frame());
    // Asked inside the handler: the timer is already off by then, reading 0 for running and -1 for
    // the count.
    probe(*this).note("fired running=" + std::to_string(timer_running(1)) +
                      " left=" + std::to_string(timer(1)));
  }
};
ENGINE_REGISTER(TestProbe_Clock_obj);

// Sets the clock's timer from a chosen phase of frame 3. Being a different instance, it may be
// visited before or after the clock in the same phase.
class TestProbe_Setter_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Setter_obj, engine::Instance)
  engine::InstanceId target = 0;
  Phase phase = Phase::timer;
  int frames = 1;
  std::int64_t at = 3;
  // Brings the timer handler round in frame 3, matching the default of at, so the timer phase can
  // be chosen.
  void on_create() override { set_timer(0, 3); }
  void act(Phase p) {
    // The step, end step and gui handlers run every frame, so the frame has to be checked as well
    // as the phase.
    if (p != phase || game().frame() != at) return;
    if (auto* t = game().find(target)) t->set_timer(1, frames);
  }
  void on_timer_0() override { act(Phase::timer); }
  void on_step() override { act(Phase::step); }
  void on_end_step() override { act(Phase::end_step); }
  void on_draw_gui() override { act(Phase::gui); }
};
ENGINE_REGISTER(TestProbe_Setter_obj);

struct TimerCase {
  Phase phase;
  int frames;
  bool setter_first;
};

class EngineTimer : public ::testing::TestWithParam<TimerCase> {};

// The risky case is a timer set during the timer phase by a setter created first, as the clock is
// visited later in that same phase. A count of 1 must still wait until frame 4, not fire at once
// in frame 3.
TEST_P(EngineTimer, TimerSetToNFiresInTheTimerPhaseNFramesLaterWhateverTheOrder) {
  const auto& c = GetParam();
  ProbeWorld w;
  TestProbe_Setter_obj* setter = nullptr;
  TestProbe_Clock_obj* clock = nullptr;
  if (c.setter_first) setter = w->create<TestProbe_Setter_obj>(0, 0);
  clock = w->create<TestProbe_Clock_obj>(0, 0);
  if (!c.setter_first) setter = w->create<TestProbe_Setter_obj>(0, 0);
  setter->target = clock->id();
  setter->phase = c.phase;
  setter->frames = c.frames;
  w.frames(3);
  // After frame 3 the full count is still there: the frame in which a timer is set takes nothing
  // off it.
  EXPECT_EQ(clock->timer(1), c.frames);
  EXPECT_TRUE(clock->timer_running(1));
  // Five frames more than needed, to show that the timer does not fire a second time.
  w.frames(c.frames + 5);
  EXPECT_EQ(clock->fired, std::vector<std::int64_t>{3 + c.frames});
  EXPECT_EQ(w->events, std::vector<std::string>{"fired running=0 left=-1"});
}

INSTANTIATE_TEST_SUITE_P(
    PhasesAndOrders, EngineTimer,
    ::testing::Values(TimerCase{Phase::timer, 1, true}, TimerCase{Phase::timer, 1, false},
                      TimerCase{Phase::timer, 4, true}, TimerCase{Phase::timer, 4, false},
                      TimerCase{Phase::step, 1, false}, TimerCase{Phase::end_step, 2, true},
                      TimerCase{Phase::gui, 3, false}),
    [](const auto& info) {
      // Phase, count and order together make each name unique, as GoogleTest requires within a
      // suite.
      return phase_name(info.param.phase) + "_" + std::to_string(info.param.frames) +
             (info.param.setter_first ? "_setter_first" : "_setter_last");
    });

// Before any frame has run the count starts from frame 0: 5 reads 3 after two frames and fires in
// frame 5.
TEST(EngineTimer, TimerSetBeforeTheFirstFrameFiresInFrameN) {
  ProbeWorld w;
  auto* c = w->create<TestProbe_Clock_obj>(0, 0);
  c->set_timer(1, 5);
  EXPECT_EQ(c->timer(1), 5);
  w.frames(2);
  EXPECT_EQ(c->timer(1), 3);
  w.frames(10);
  EXPECT_EQ(c->fired, std::vector<std::int64_t>{5});
  EXPECT_EQ(c->timer(1), -1);
  EXPECT_FALSE(c->timer_running(1));
}

// The first setting would have fired in frame 3. The new count of 4 starts from frame 2, so the
// only firing is in frame 6.
TEST(EngineTimer, SettingARunningTimerReplacesItsCount) {
  ProbeWorld w;
  auto* c = w->create<TestProbe_Clock_obj>(0, 0);
  c->set_timer(1, 3);
  w.frames(2);
  c->set_timer(1, 4);  // during no frame, after frame 2: counts from frame 2
  w.frames(10);
  EXPECT_EQ(c->fired, std::vector<std::int64_t>{6});
}

TEST(EngineTimer, ZeroOrLessSwitchesATimerOff) {
  ProbeWorld w;
  auto* c = w->create<TestProbe_Clock_obj>(0, 0);
  for (int off : {0, -1}) {
    // Started anew for each value, so that both 0 and -1 have a running timer to stop.
    c->set_timer(1, 2);
    c->set_timer(1, off);
    EXPECT_FALSE(c->timer_running(1));
    EXPECT_EQ(c->timer(1), -1);
  }
  w.frames(5);
  EXPECT_TRUE(c->fired.empty());
}

class TestProbe_Repeater_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Repeater_obj, engine::Instance)
  std::vector<std::int64_t> fired;
  void on_create() override { set_timer(2, 2); }
  void on_timer_2() override {
    fired.push_back(game().frame());
    // This works because the timer is cleared before its handler is called, so the new count is
    // not wiped out afterwards.
    set_timer(2, 2);  // re-arming from its own handler
  }
};
ENGINE_REGISTER(TestProbe_Repeater_obj);

// Looks at the clock from outside, in the step phase of the frame in which it fired.
class TestProbe_Watcher_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Watcher_obj, engine::Instance)
  engine::InstanceId target = 0;
  void on_step() override {
    auto* c = game().find<TestProbe_Clock_obj>(target);
    // back() on an empty vector is undefined, so the check for emptiness has to come first.
    if (c && !c->fired.empty() && c->fired.back() == game().frame()) {
      probe(*this).note("other sees running=" + std::to_string(c->timer_running(1)));
    }
  }
};
ENGINE_REGISTER(TestProbe_Watcher_obj);

// Seven frames let the repeater fire in 2, 4 and 6; its next turn would be frame 8. The watcher
// adds one note only, as the clock fires just once.
TEST(EngineTimer, JustFiredTimerIsNotRunningForOthersEitherAndCanBeRearmed) {
  ProbeWorld w;
  auto* c = w->create<TestProbe_Clock_obj>(0, 0);
  w->create<TestProbe_Watcher_obj>(0, 0)->target = c->id();
  auto* rep = w->create<TestProbe_Repeater_obj>(0, 0);
  c->set_timer(1, 2);
  w.frames(7);
  std::vector<std::string> expected = {"fired running=0 left=-1", "other sees running=0"};
  EXPECT_EQ(w->events, expected);
  EXPECT_EQ(rep->fired, (std::vector<std::int64_t>{2, 4, 6}));
}

// ------------------------------------------------------------------ order of instances

class TestProbe_Orderly_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Orderly_obj, engine::Instance)
  std::string tag;
  void on_step() override { probe(*this).note(tag); }
};
ENGINE_REGISTER(TestProbe_Orderly_obj);

// Differs from its parent only in being persistent, so any change in order would come from that.
class TestProbe_OrderlyKeeper_obj : public TestProbe_Orderly_obj {
  ENGINE_CLASS(TestProbe_OrderlyKeeper_obj, TestProbe_Orderly_obj)
  static constexpr bool class_persistent = true;
};
ENGINE_REGISTER(TestProbe_OrderlyKeeper_obj);

// Persistent instances are not gathered before or after the others: steps, the instance list and
// first() all follow the order of creation.
TEST(EngineCreation, InstancesActInCreationOrderPersistentOrNot) {
  ProbeWorld w;
  w->create<TestProbe_Orderly_obj>(0, 0)->tag = "a";
  w->create<TestProbe_OrderlyKeeper_obj>(0, 0)->tag = "b (persistent)";
  w->create<TestProbe_Orderly_obj>(0, 0)->tag = "c";
  w.frames(1);
  std::vector<std::string> expected = {"a", "b (persistent)", "c"};
  EXPECT_EQ(w->events, expected);
  std::vector<std::string> listed;
  // The cast holds because everything created in this world is an Orderly or derived from it.
  for (auto* i : w->instances()) listed.push_back(static_cast<TestProbe_Orderly_obj*>(i)->tag);
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(static_cast<TestProbe_Orderly_obj*>(w->first(TestProbe_Orderly_obj::static_class()))->tag,
            "a");
}

// Two games live side by side, and each must write its own report. Were the record of reported
// names shared between them, the second log would stay empty.
TEST(EngineAssets, MissingSpriteIsReportedOncePerGame) {
  ProbeWorld a, b;
  for (auto* w : {&a, &b}) {
    EXPECT_EQ((*w)->sprite("TestProbe_missing_spr"), nullptr);
    EXPECT_EQ((*w)->sprite("TestProbe_missing_spr"), nullptr);
    EXPECT_EQ(std::count(w->log.begin(), w->log.end(), "assets: no sprite TestProbe_missing_spr"), 1);
  }
  EXPECT_NE(a->sprite(engine_probe::kCornerSprite), nullptr);
}

}  // namespace
