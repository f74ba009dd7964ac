// Classes and their parents, rooms (persistent, rebuilt, re-entered), persistent objects, restarts.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_probe.hpp"

using engine_probe::probe;
using engine_probe::ProbeWorld;
using engine_probe::room;

namespace {

// ------------------------------------------------------------------ parents

class TestProbe_Base_obj : public engine::Instance {
  // The macro ties the class to its parent. The tests read this back through class_name,
  // static_class and class_info().parent, so the second argument must match the real C++ base.
  ENGINE_CLASS(TestProbe_Base_obj, engine::Instance)
  void on_step() override { probe(*this).note(class_name() + " runs the base step"); }
  // class_name gives the class of the actual object, so a child that inherits this handler logs
  // its own name.
  void on_timer_3() override { probe(*this).note(class_name() + " base timer 3"); }
};
// Registration lets a class be found by its name, which the room definitions below rely on for
// their instances.
ENGINE_REGISTER(TestProbe_Base_obj);

class TestProbe_Plain_obj : public TestProbe_Base_obj {  // no handlers of its own
  ENGINE_CLASS(TestProbe_Plain_obj, TestProbe_Base_obj)
};
ENGINE_REGISTER(TestProbe_Plain_obj);

// The parent's handler runs only because it is called explicitly, and the notes around it make its
// place in the order visible.
class TestProbe_Wrapper_obj : public TestProbe_Base_obj {
  ENGINE_CLASS(TestProbe_Wrapper_obj, TestProbe_Base_obj)
  void on_step() override {
    probe(*this).note("wrapper before");
    TestProbe_Base_obj::on_step();
    probe(*this).note("wrapper after");
  }
};
ENGINE_REGISTER(TestProbe_Wrapper_obj);

// Two levels below the base, this class shows that descent is followed through more than one
// parent.
class TestProbe_Grandchild_obj : public TestProbe_Wrapper_obj {
  ENGINE_CLASS(TestProbe_Grandchild_obj, TestProbe_Wrapper_obj)
};
ENGINE_REGISTER(TestProbe_Grandchild_obj);

TEST(EngineClasses, ChildWithoutAHandlerRunsItsParentsAndAnOverrideCanCallIt) {
  ProbeWorld w;
  // A timer set to 1 fires in the very next frame, and the expected list places it before the step
  // of the same instance.
  w->create<TestProbe_Plain_obj>(0, 0)->set_timer(3, 1);
  w->create<TestProbe_Wrapper_obj>(0, 0);
  w.frames(1);
  std::vector<std::string> expected = {"TestProbe_Plain_obj base timer 3",
                                       "TestProbe_Plain_obj runs the base step", "wrapper before",
                                       "TestProbe_Wrapper_obj runs the base step", "wrapper after"};
  EXPECT_EQ(w->events, expected);
}

TEST(EngineClasses, IsATestsTheClassAndItsDescendants) {
  ProbeWorld w;
  auto* base = w->create<TestProbe_Base_obj>(0, 0);
  auto* grand = w->create<TestProbe_Grandchild_obj>(0, 0);
  const auto& B = TestProbe_Base_obj::static_class();
  const auto& W = TestProbe_Wrapper_obj::static_class();
  const auto& P = TestProbe_Plain_obj::static_class();
  struct Case {
    engine::Instance* i;
    const engine::ClassInfo* c;
    bool is;
  } cases[] = {{base, &B, true},  {base, &W, false}, {grand, &B, true},
               {grand, &W, true}, {grand, &P, false}};
  for (const auto& c : cases) EXPECT_EQ(c.i->is_a(*c.c), c.is) << c.i->class_name() << " " << c.c->name;
  // The parent is the nearest one, the wrapper, and not the base at the top.
  EXPECT_EQ(grand->class_info().parent, &W);
  EXPECT_EQ(w->all(B).size(), 2u);
  EXPECT_EQ(w->all(W).size(), 1u);
  // Removal covers descendants as well, so the grandchild goes although its own class is not
  // named. The next check sees the result without a frame in between.
  w->remove_all(W);
  EXPECT_EQ(w->all(B), std::vector<engine::Instance*>{base});
}

TEST(EngineClasses, RegistryFindsClassesByNameAndListsThem) {
  auto& registry = engine::ClassRegistry::get();
  EXPECT_EQ(registry.find("TestProbe_Grandchild_obj"), &TestProbe_Grandchild_obj::static_class());
  EXPECT_EQ(registry.find("TestProbe_No_such_obj"), nullptr);
  auto names = registry.names();
  EXPECT_NE(std::find(names.begin(), names.end(), "TestProbe_Plain_obj"), names.end());
}

TEST(EngineClasses, ClassesCanBeCreatedByValue) {
  ProbeWorld w;
  const engine::ClassInfo* cls = engine::ClassRegistry::get().find("TestProbe_Plain_obj");
  ASSERT_NE(cls, nullptr);
  engine::Instance* i = w->create(*cls, 5, 6);
  EXPECT_EQ(i->class_name(), "TestProbe_Plain_obj");
  // Looking for the base also finds an instance of a child class.
  EXPECT_EQ(w->first<TestProbe_Base_obj>(), i);
}

// ------------------------------------------------------------------ rooms

class TestProbe_Ticker_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Ticker_obj, engine::Instance)
  static constexpr const char* class_sprite = engine_probe::kCornerSprite;
  // Each counter belongs to one handler, so a test can tell which of them ran and how often. A
  // rebuilt instance starts again from zero, while a kept one carries its counts on.
  int creates = 0, starts = 0, ends = 0, steps = 0, draws = 0, timers = 0, destroys = 0;
  void on_create() override {
    ++creates;
    // Moving one pixel a frame makes x a second record of the frames lived.
    hspeed = 1;
    set_timer(0, 2);
    probe(*this).note_frame("create in " + game().room_name());
  }
  void on_destroy() override { ++destroys; }
  void on_room_start() override {
    ++starts;
    probe(*this).note_frame("room start in " + game().room_name());
  }
  void on_room_end() override { ++ends; }
  void on_step() override { ++steps; }
  void on_draw() override { ++draws; }
  void on_timer_0() override {
    ++timers;
    // Setting the timer again from its own handler makes it fire every second frame.
    set_timer(0, 2);
  }
};
ENGINE_REGISTER(TestProbe_Ticker_obj);

// It inherits the counters and handlers of the ticker and differs only in being persistent. Any
// search for tickers that includes descendants finds it too.
class TestProbe_Keeper_obj : public TestProbe_Ticker_obj {
  ENGINE_CLASS(TestProbe_Keeper_obj, TestProbe_Ticker_obj)
  static constexpr bool class_persistent = true;
};
ENGINE_REGISTER(TestProbe_Keeper_obj);

// The order counts, as the game starts in the first entry and goto_next_room moves to the second.
// The flag after the name makes a room persistent, which here is the main room only.
std::vector<engine::RoomDef> three_rooms() {
  return {room("TestProbe_first_room", false, {{"TestProbe_Keeper_obj", 0, 0}}),
          room("TestProbe_main_room", true, {{"TestProbe_Ticker_obj", 10, 20}}),
          room("TestProbe_other_room", false, {{"TestProbe_Ticker_obj", 30, 40}})};
}

// The class name is compared exactly because the keeper is also a ticker and travels into each
// room. The match also makes the cast valid. The result is null when the current room holds no
// plain ticker.
TestProbe_Ticker_obj* only_ticker(engine_probe::ProbeGame& g) {
  for (auto* i : g.instances()) {
    if (i->class_info().name == "TestProbe_Ticker_obj") return static_cast<TestProbe_Ticker_obj*>(i);
  }
  return nullptr;
}

TEST(EngineRooms, RoomChangeTakesEffectAtTheEndOfTheFrameAndTheHandlerGoesOn) {
  ProbeWorld w(three_rooms());
  EXPECT_EQ(w->room_name(), "TestProbe_first_room");
  w->goto_next_room();
  // The request only takes effect when the frame ends, so the old name is still reported here.
  EXPECT_EQ(w->room_name(), "TestProbe_first_room");
  w.frames(1);
  EXPECT_EQ(w->room_name(), "TestProbe_main_room");
  w->goto_room("TestProbe_other_room");
  w.frames(1);
  EXPECT_EQ(w->room_name(), "TestProbe_other_room");
  w->goto_room("TestProbe_no_room");  // refused, logged, nothing changes
  w.frames(1);
  EXPECT_EQ(w->room_name(), "TestProbe_other_room");
  EXPECT_TRUE(w.logged_containing("TestProbe_no_room"));
}

TEST(EngineRooms, PersistentRoomIsFrozenWhileAnotherIsShownAndReentryRunsOnlyRoomStart) {
  ProbeWorld w(three_rooms());
  w->goto_room("TestProbe_main_room");
  w.frames(1);  // frame 1 in the first room, then the change
  auto* t = only_ticker(*w);
  ASSERT_NE(t, nullptr);
  auto id = t->id();
  w.frames(3);  // frames 2 to 4 in the main room
  EXPECT_EQ(t->steps, 3);
  EXPECT_EQ(t->timers, 1);  // set in frame 1 for 2 frames: fired in frame 3
  // It was created at x = 10 and moved 1 in each of three frames.
  EXPECT_EQ(t->x, 13);
  // The timer stood at 2 after creation, fell to 1 in frame 2, fired and was set to 2 again in
  // frame 3, and fell to 1 in frame 4.
  EXPECT_EQ(t->timer(0), 1);
  w->goto_room("TestProbe_other_room");
  w.frames(1);  // frame 5: the main room's last, then the change
  // These values are taken after the room's last frame, in which the timer fired a second time and
  // was set back to 2. They are what the frozen room must still show 20 frames later.
  int steps = t->steps, draws = t->draws;
  double x = t->x;
  w.frames(20);  // frames 6 to 25 in the other room: the main room stands still
  EXPECT_EQ(t->steps, steps);
  EXPECT_EQ(t->draws, draws);
  EXPECT_EQ(t->x, x);
  EXPECT_EQ(t->timers, 2);
  EXPECT_EQ(t->timer(0), 2);
  w->goto_room("TestProbe_main_room");
  w.frames(1);  // frame 26 in the other room, then back
  // Both the id and the address must be unchanged, which means the instance was kept and not built
  // again.
  EXPECT_EQ(w->find(id), t);
  EXPECT_EQ(t->creates, 1);
  EXPECT_EQ(t->starts, 2);
  EXPECT_EQ(t->ends, 1);
  EXPECT_EQ(t->destroys, 0);
  w.frames(1);
  EXPECT_EQ(t->timers, 2);
  w.frames(1);  // two frames after the return the timer that was left at 2 fires
  EXPECT_EQ(t->timers, 3);
  EXPECT_EQ(t->steps, steps + 2);
}

TEST(EngineRooms, EnteringThePersistentRoomFromItselfRunsRoomStartAndKeepsInstances) {
  ProbeWorld w(three_rooms());
  w->goto_room("TestProbe_main_room");
  w.frames(2);
  auto* t = only_ticker(*w);
  ASSERT_NE(t, nullptr);
  // Clearing the notes leaves only what the re-entry writes, so a create handler running again
  // would show up in the list.
  w->events.clear();
  w->goto_room("TestProbe_main_room");
  w.frames(1);
  EXPECT_EQ(only_ticker(*w), t);
  EXPECT_EQ(t->creates, 1);
  EXPECT_EQ(t->starts, 2);
  EXPECT_EQ(t->ends, 1);
  EXPECT_EQ(w->events,
            (std::vector<std::string>{"F3 room start in TestProbe_main_room",
                                      "F3 room start in TestProbe_main_room"}));  // and the keeper's
}

TEST(EngineRooms, NonPersistentRoomIsRebuiltOnEveryEntry) {
  ProbeWorld w(three_rooms());
  w->goto_room("TestProbe_other_room");
  w.frames(1);
  auto* first = only_ticker(*w);
  ASSERT_NE(first, nullptr);
  auto first_id = first->id();
  w.frames(5);
  // It started at 30 and moved for five frames.
  EXPECT_EQ(first->x, 35);
  w->goto_room("TestProbe_main_room");
  w.frames(1);
  w->goto_room("TestProbe_other_room");
  w.frames(1);
  auto* again = only_ticker(*w);
  ASSERT_NE(again, nullptr);
  // Ids are compared rather than addresses, since a new object may be given the memory of an old
  // one.
  EXPECT_NE(again->id(), first_id);
  EXPECT_FALSE(w->exists(first_id));
  EXPECT_EQ(again->x, 30);
  EXPECT_EQ(again->creates, 1);
  // The room is entered at the end of a frame, so the new instance has not stepped yet.
  EXPECT_EQ(again->steps, 0);
}

TEST(EngineRooms, PersistentObjectLivesAcrossRoomsAndRunsInEach) {
  ProbeWorld w(three_rooms());
  auto* keeper = w->first<TestProbe_Keeper_obj>();
  ASSERT_NE(keeper, nullptr);
  auto id = keeper->id();
  // Of each three frames the first still runs in the old room and two in the new one, yet the
  // keeper must step in all three. The last name returns to the persistent room, which must not
  // bring a second keeper.
  for (const char* name : {"TestProbe_main_room", "TestProbe_other_room", "TestProbe_main_room"}) {
    int steps = keeper->steps;
    w->goto_room(name);
    w.frames(3);
    EXPECT_EQ(w->room_name(), name);
    EXPECT_EQ(w->find(id), keeper);
    EXPECT_EQ(keeper->steps, steps + 3);
    EXPECT_EQ(w->all(TestProbe_Keeper_obj::static_class()).size(), 1u);
  }
  EXPECT_EQ(keeper->creates, 1);
  // One start for the first room and one for each of the three changes.
  EXPECT_EQ(keeper->starts, 4);
  EXPECT_GT(keeper->timer(0), 0);  // its timers ran throughout
  EXPECT_EQ(keeper->timers, 4);           // frames 2, 4, 6, 8 of 9
}

TEST(EngineRooms, RestartGameBeginsAgainFromTheFirstRoom) {
  ProbeWorld w(three_rooms());
  auto keeper_id = w->first<TestProbe_Keeper_obj>()->id();
  w->goto_room("TestProbe_main_room");
  w.frames(3);
  auto main_id = only_ticker(*w)->id();
  // Drawing is switched off so that the later check can show that the restart switches it on
  // again.
  w->set_draw_enabled(false);
  w->events.clear();
  w->restart_game();
  w.frames(1);
  EXPECT_EQ(w->room_name(), "TestProbe_first_room");
  EXPECT_TRUE(w->draw_enabled());
  EXPECT_FALSE(w->exists(keeper_id));
  EXPECT_FALSE(w->exists(main_id));
  EXPECT_EQ(w->instance_count(), 1u);
  // The restart happens at the end of frame 4 and the frame number does not go back to the
  // beginning.
  EXPECT_EQ(w->events, (std::vector<std::string>{"F4 create in TestProbe_first_room",
                                                 "F4 room start in TestProbe_first_room"}));
  // The persistent room is built afresh too.
  w->goto_room("TestProbe_main_room");
  w.frames(1);
  auto* t = only_ticker(*w);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->id(), main_id);
  EXPECT_EQ(t->x, 10);
}

class TestProbe_Blinder_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Blinder_obj, engine::Instance)
  void on_room_start() override { game().set_draw_enabled(false); }
};
ENGINE_REGISTER(TestProbe_Blinder_obj);

TEST(EngineRooms, DrawPassIsSwitchedOnAtEveryRoomStartBeforeRoomStartHandlers) {
  ProbeWorld w({room("TestProbe_a_room"), room("TestProbe_b_room", false,
                                               {{"TestProbe_Blinder_obj", 0, 0}})});
  // With drawing already off, the final check in the room without a blinder can only pass if
  // entering a room switches it on.
  w->set_draw_enabled(false);
  w->goto_next_room();
  w.frames(1);
  EXPECT_FALSE(w->draw_enabled());  // switched on, then off by the room-start handler
  // Removing the blinder affects only the present contents of the room. The restart builds them
  // again from the definition.
  w->remove_all<TestProbe_Blinder_obj>();
  w->restart_room();
  w.frames(1);
  EXPECT_FALSE(w->draw_enabled());  // the room was rebuilt with its blinder
  w->goto_room("TestProbe_a_room");
  w.frames(1);
  EXPECT_TRUE(w->draw_enabled());
}

TEST(EngineRooms, EndGameRunsGameEndAndStopsFrames) {
  ProbeWorld w(three_rooms());
  auto* keeper = w->first<TestProbe_Keeper_obj>();
  w->end_game();
  w.frames(1);
  EXPECT_TRUE(w->ended());
  auto frame = w->frame();
  // The keeper is still read after the end, so ending the game must not free its instances.
  int steps = keeper->steps;
  w.frames(3);
  // Asking for more frames after the end is allowed and does nothing: neither the frame number nor
  // the steps move.
  EXPECT_EQ(w->frame(), frame);
  EXPECT_EQ(keeper->steps, steps);
}

}  // namespace
