// Small helpers for the world tests: a plain pickup with a real sprite, and frame counting.
#pragma once

#include <functional>

#include "game/world/world_objects.hpp"
#include "support/game_fixture.hpp"

namespace world_test {

// A pickup as the pickup classes build on the common pattern: a 64x64 sprite with a 52x52 box,
// an activation that counts and removes, and a note that its create handler ran to its end.
// The pickup is freed once removed, so a test that counts past its removal gives it a counter of
// its own in `activation_count`.
class Test_Pickup_obj : public flarnwick::Collectables_par {
  ENGINE_CLASS(Test_Pickup_obj, flarnwick::Collectables_par)
  static constexpr const char* class_sprite = "Coin_Silver_spr";
  bool create_finished = false;
  int activations = 0;
  int* activation_count = nullptr;

  void on_create() override {
    Collectables_par::on_create();
    create_finished = true;
  }
  void on_user_event_0() override {
    ++activations;
    if (activation_count) ++*activation_count;
    remove();
  }
};

// Runs frames until the instance is gone; the number of the frame in which it went, or 0 when it
// was still there after `limit` frames.
inline int frames_until_removed(testing_support::TestGame& game, engine::InstanceId id,
                                int limit = 1000) {
  for (int frame = 1; frame <= limit; ++frame) {
    game.frames(1);
    if (!game->exists(id)) return frame;
  }
  return 0;
}

}  // namespace world_test
