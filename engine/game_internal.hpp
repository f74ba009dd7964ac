// What the files of the game share and nobody outside them needs: the state kept for each room and
// the walks over the instances that take part in a phase.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/game.hpp"

namespace engine {

struct Game::RoomState {
  const RoomDef* def;
  bool built = false;
  std::int64_t clock = 0;  // frames this room has run; stands still while another room is shown
  std::vector<Instance*> instances;
  std::vector<double> background_speed, background_offset;
};

template <class F>
void Game::each(F&& fn) {
  // Only those present now take part: instances created while the phase runs are appended beyond
  // `count` and wait for the next phase.
  const std::size_t count = order_.size();
  for (std::size_t k = 0; k < count; ++k) {
    Instance* i = order_[k];
    if (i->alive_) fn(*i);
  }
}

template <class W, class F>
void Game::each_where(W&& wants, F&& fn) {
  const std::size_t count = order_.size();
  for (std::size_t k = 0; k < count; ++k) {
    if (!wants(*order_classes_[k])) continue;
    Instance* i = order_[k];
    if (i->alive_) fn(*i);
  }
}

}  // namespace engine
