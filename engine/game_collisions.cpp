#include <limits>

#include "engine/game.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

// ---------------------------------------------------------------- collisions

Game::Candidates& Game::collision_candidates(const ClassInfo& cls, std::size_t count) {
  for (std::size_t k = 0; k < candidates_used_; ++k) {
    if (candidates_[k].cls == &cls) return candidates_[k];
  }
  if (candidates_used_ == candidates_.size()) candidates_.emplace_back();
  Candidates& c = candidates_[candidates_used_++];
  c.cls = &cls;
  c.list.clear();
  c.boxes_at = ~std::uint64_t(0);
  for (std::size_t k : members_of(cls).at) {
    if (k >= count) break;
    c.list.push_back(order_[k]);
  }
  return c;
}

void Game::refresh_boxes(Candidates& c) const {
  if (c.boxes_at == collision_handlers_run_) return;
  // A box of NaNs fails every comparison, so it meets nothing.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr Box kNowhere{kNaN, kNaN, kNaN, kNaN};
  c.boxes.resize(c.list.size());
  for (std::size_t j = 0; j < c.list.size(); ++j) {
    const Instance* other = c.list[j];
    c.boxes[j] = other->alive_ && other->sprite_index ? other->bounding_box() : kNowhere;
  }
  c.boxes_at = collision_handlers_run_;
}

std::size_t Game::next_meeting(const Candidates& c, const Box& mine, std::size_t from) {
  const std::size_t n = c.list.size();
  const Box* boxes = c.boxes.data();
  std::size_t j = from;
#if defined(__SSE2__)
  // Box::meets on two lanes at once: (left, top) < other's (right, bottom), and other's
  // (left, top) < (right, bottom). Ordered comparisons, false with a NaN, as the plain form.
  static_assert(sizeof(Box) == 4 * sizeof(double), "a box is left, top, right, bottom in a row");
  const __m128d mine_low = _mm_loadu_pd(&mine.left), mine_high = _mm_loadu_pd(&mine.right);
  for (; j < n; ++j) {
    const __m128d low = _mm_loadu_pd(&boxes[j].left), high = _mm_loadu_pd(&boxes[j].right);
    const __m128d both = _mm_and_pd(_mm_cmplt_pd(mine_low, high), _mm_cmplt_pd(low, mine_high));
    if (_mm_movemask_pd(both) == 3) return j;
  }
#else
  for (; j < n; ++j) {
    if (mine.meets(boxes[j])) return j;
  }
#endif
  return n;
}

void Game::run_collisions() {
  // Those present when the phase starts take part, on either side; a removed one drops out at once.
  // Only collision handlers run game code in this phase, so a box stays good until one has run;
  // after a handler the boxes are taken again before the search goes on.
  const std::size_t present = order_.size();
  candidates_used_ = 0;
  for (std::size_t k = 0; k < present; ++k) {
    Instance* self = order_[k];
    if (!self->alive_ || !self->sprite_index) continue;
    for (const auto& entry : order_classes_[k]->collisions.entries()) {
      Candidates& c = collision_candidates(*entry.with, present);
      refresh_boxes(c);
      Box mine = self->bounding_box();
      for (std::size_t j = next_meeting(c, mine, 0); j < c.list.size();
           j = next_meeting(c, mine, j + 1)) {
        Instance* other = c.list[j];
        if (other == self) continue;
        ++collision_handlers_run_;
        entry.handler(*self, *other);
        if (!self->alive_) break;
        mine = self->bounding_box();  // the handler may have moved or changed it
        refresh_boxes(c);
      }
      if (!self->alive_) break;
    }
  }
}

}  // namespace engine
