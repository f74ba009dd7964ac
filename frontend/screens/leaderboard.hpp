#pragma once

#include "game/flarnwick.hpp"

namespace flarnwick {

// The leaderboard screen: ranks 1 to 15 and 16 to 30 in two columns and a window of 15 ranks around
// the player's own, read afresh every frame from the online client's copy; a notice with the local
// best score while the player is not logged in.
class Leaderboard_obj : public GameObject {
  ENGINE_CLASS(Leaderboard_obj, GameObject)
 public:
  void on_draw_gui() override;
};

}  // namespace flarnwick
