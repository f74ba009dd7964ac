/*
 * Leaves for the next room in room order, on creation or on a press.
 */
#include "frontend/startup/begin_button.hpp"

namespace flarnwick {

ENGINE_REGISTER(Button_HTML5_begin_obj);

void Button_HTML5_begin_obj::on_create() {
  if (!game().browser()) game().goto_next_room();
}

void Button_HTML5_begin_obj::on_press() { game().goto_next_room(); }

}  // namespace flarnwick
