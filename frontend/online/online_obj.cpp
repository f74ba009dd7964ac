#include "frontend/online/online_obj.hpp"

namespace flarnwick {

ENGINE_REGISTER(Online_obj);

void Online_obj::on_create() { fw().online().initialise(class_persistent); }

void Online_obj::on_step() { fw().online().step(); }

void Online_obj::on_async_network(const engine::AsyncEvent& event) {
  (void)event;
  fw().online().network_event();
}

void Online_obj::on_game_end() { fw().online().logout(); }

}  // namespace flarnwick
