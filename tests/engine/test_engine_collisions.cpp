// Collision boxes, collision handlers and the rectangle query.
#include <gtest/gtest.h>

#include "engine_probe.hpp"

using engine_probe::probe;
using engine_probe::ProbeWorld;

namespace {

// A passive target. At scale 1 its box runs from its position to 32 right and 32 down. It declares
// no collisions, so every meeting on record was noted by the other side's handler.
class TestProbe_Hazard_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Hazard_obj, engine::Instance)
  static constexpr const char* class_sprite = engine_probe::kCornerSprite;
};
ENGINE_REGISTER(TestProbe_Hazard_obj);

// Adds nothing to its parent, sprite included; it exists to show that queries and handlers for the
// parent class also find descendants.
class TestProbe_Spike_obj : public TestProbe_Hazard_obj {
  ENGINE_CLASS(TestProbe_Spike_obj, TestProbe_Hazard_obj)
};
ENGINE_REGISTER(TestProbe_Spike_obj);

// Notes each hazard it meets. The two flags, set by a test after creation, choose which side is
// removed during the handler.
class TestProbe_Plane_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Plane_obj, engine::Instance)
  static constexpr const char* class_sprite = engine_probe::kCornerSprite;
  bool crash_on_touch = false;
  bool shoot_on_touch = false;
  void declare_collisions(engine::Collisions& c) const override {
    // The handler's parameter type decides which class of instance it is called for.
    c.on(&TestProbe_Plane_obj::on_hazard);
  }
  void on_hazard(TestProbe_Hazard_obj& h) {
    // Noted before either removal, so the record shows the meeting even when one side does not
    // survive it. The class name is that of the actual object, so a spike reports as a spike.
    probe(*this).note("plane " + std::to_string(id()) + " meets " + h.class_name() + " " +
                      std::to_string(h.id()));
    if (crash_on_touch) remove();
    if (shoot_on_touch) h.remove();
  }
};
ENGINE_REGISTER(TestProbe_Plane_obj);

// Turns the roles round: here the owner of the handler stays and the other instance is removed.
class TestProbe_Mine_obj : public engine::Instance {
  ENGINE_CLASS(TestProbe_Mine_obj, engine::Instance)
  static constexpr const char* class_sprite = engine_probe::kCornerSprite;
  void declare_collisions(engine::Collisions& c) const override {
    c.on(&TestProbe_Mine_obj::on_plane);
  }
  void on_plane(TestProbe_Plane_obj& p) {
    probe(*this).note("mine " + std::to_string(id()) + " blows up the plane");
    p.remove();
  }
};
ENGINE_REGISTER(TestProbe_Mine_obj);

// The plane stands at (0, 0) and is scaled in x only; the hazard's place and both its scales vary.
struct BoxCase {
  const char* what;
  double plane_xscale;
  double hx, hy, hxscale, hyscale;
  bool meet;
};

class EngineCollision : public ::testing::TestWithParam<BoxCase> {};

// Asks the same question three ways: hazards against the plane's box, planes against the hazard's
// box, and a frame with the real handler. All three must agree, so the query and the collision
// phase cannot drift apart.
TEST_P(EngineCollision, BoxesMeetOnlyWithPositiveAreaAfterScaling) {
  const auto& c = GetParam();
  ProbeWorld w;
  auto* plane = w->create<TestProbe_Plane_obj>(0, 0);
  plane->image_xscale = c.plane_xscale;
  auto* hazard = w->create<TestProbe_Hazard_obj>(c.hx, c.hy);
  hazard->image_xscale = c.hxscale;
  hazard->image_yscale = c.hyscale;
  EXPECT_EQ(w->any_meets(TestProbe_Hazard_obj::static_class(), plane->bounding_box()), c.meet);
  EXPECT_EQ(w->any_meets(TestProbe_Plane_obj::static_class(), hazard->bounding_box()), c.meet);
  w.frames(1);
  // Only the plane declares a handler, so one meeting leaves one event, not two.
  EXPECT_EQ(w->events.size(), c.meet ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, EngineCollision,
    ::testing::Values(BoxCase{"overlap", 1, 16, 16, 1, 1, true},
                      BoxCase{"barely overlapping", 1, 31.5, 31.5, 1, 1, true},
                      BoxCase{"touching right edge", 1, 32, 0, 1, 1, false},
                      BoxCase{"touching bottom edge", 1, 0, 32, 1, 1, false},
                      BoxCase{"touching corner", 1, 32, 32, 1, 1, false},
                      BoxCase{"apart", 1, 64, 0, 1, 1, false},
                      BoxCase{"mirrored reaches back", 1, 40, 0, -0.5, 1, true},
                      BoxCase{"mirrored only touches", 1, 40, 0, -0.25, 1, false},
                      BoxCase{"doubled only touches", 1, -64, 0, 2, 1, false},
                      BoxCase{"stretched reaches", 1, -64, 0, 2.5, 1, true},
                      BoxCase{"taller reaches", 1, 0, -40, 1, 1.5, true},
                      BoxCase{"wide plane reaches", 2, 48, 0, 1, 1, true},
                      BoxCase{"wide plane only touches", 2, 64, 0, 1, 1, false}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so the spaces
      // have to go.
      std::string name = info.param.what;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

TEST(EngineCollision, RectangleQueryUsesTheSameRuleAndClassDescendants) {
  ProbeWorld w;
  w->create<TestProbe_Spike_obj>(100, 100);  // box 100..132
  const auto& H = TestProbe_Hazard_obj::static_class();
  // Against the box 100..132, a rectangle ending at 101 overlaps by one pixel and meets; one
  // ending at 100, or starting at 132, shares only an edge or corner and does not.
  struct Case {
    engine::Box rect;
    bool meets;
  } cases[] = {{{90, 90, 101, 101}, true},   {{90, 90, 100, 100}, false},
               {{132, 100, 140, 132}, false}, {{131, 131, 200, 200}, true},
               {{110, 110, 120, 120}, true},  {{0, 0, 1000, 99}, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(w->any_meets(H, c.rect), c.meets)
        << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
  }
  EXPECT_FALSE(w->any_meets(TestProbe_Spike_obj::static_class(), {0, 0, 50, 50}));
  // The rectangle overlaps the spike by 10 pixels each way, so only leaving that instance out
  // makes the answer false.
  EXPECT_FALSE(w->any_meets(H, {90, 90, 110, 110}, w->first(H)));  // the excepted instance
}

TEST(EngineCollision, HandlerRunsForDescendantsWithTheOtherAtHand) {
  ProbeWorld w;
  auto* plane = w->create<TestProbe_Plane_obj>(0, 0);
  auto* spike = w->create<TestProbe_Spike_obj>(10, 10);
  w.frames(1);
  EXPECT_EQ(w->events, std::vector<std::string>{"plane " + std::to_string(plane->id()) +
                                                " meets TestProbe_Spike_obj " +
                                                std::to_string(spike->id())});
}

TEST(EngineCollision, RemovedInstanceTakesPartInNoFurtherCollisionThatFrame) {
  {  // the plane crashes into the first of two hazards and is gone for the second
    ProbeWorld w;
    // The plane covers 0..32 and overlaps both hazards, so a second event would appear if the
    // removed plane still took part.
    w->create<TestProbe_Plane_obj>(0, 0)->crash_on_touch = true;
    w->create<TestProbe_Hazard_obj>(5, 5);
    w->create<TestProbe_Hazard_obj>(10, 10);
    w.frames(1);
    EXPECT_EQ(w->events.size(), 1u);
  }
  {  // two mines under one plane: the first one blows it up, the second finds nothing
    ProbeWorld w;
    // Made before the other mine, so its handler is the one that gets the plane.
    auto* m1 = w->create<TestProbe_Mine_obj>(5, 5);
    w->create<TestProbe_Mine_obj>(10, 10);
    w->create<TestProbe_Plane_obj>(0, 0);
    w.frames(1);
    EXPECT_EQ(w->events,
              std::vector<std::string>{"mine " + std::to_string(m1->id()) + " blows up the plane"});
  }
  {  // the first plane shoots the hazard; the second plane never meets it
    ProbeWorld w;
    auto* p1 = w->create<TestProbe_Plane_obj>(0, 0);
    p1->shoot_on_touch = true;
    w->create<TestProbe_Plane_obj>(2, 2);
    // Only the id is kept, because the hazard is removed during the frame and is still needed for
    // the expected text.
    auto hazard_id = w->create<TestProbe_Hazard_obj>(5, 5)->id();
    w.frames(1);
    EXPECT_EQ(w->events, std::vector<std::string>{"plane " + std::to_string(p1->id()) +
                                                  " meets TestProbe_Hazard_obj " +
                                                  std::to_string(hazard_id)});
  }
}

// Were the boxes tested before the move, the second frame would still see the plane at 8..40, only
// touching, and the meeting would come a frame late.
TEST(EngineCollision, CollisionsUsePositionsAfterTheMove) {
  ProbeWorld w;
  auto* plane = w->create<TestProbe_Plane_obj>(0, 0);
  w->create<TestProbe_Hazard_obj>(40, 0);
  plane->hspeed = 8;  // 0..32 becomes 8..40: only touching
  w.frames(1);
  EXPECT_TRUE(w->events.empty());
  w.frames(1);  // 16..48 overlaps 40..72
  EXPECT_EQ(w->events.size(), 1u);
}

}  // namespace
