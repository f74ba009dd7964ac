#pragma once

#include "game/flarnwick.hpp"

namespace flarnwick {

// The main controller: keeps the music in step with the run, records advertising results and
// places a loaded banner, rescales the GUI when the window changes, and saves screenshots on S.
// One persistent instance serves every room.
class Controller_Main_obj : public GameObject {
  ENGINE_CLASS(Controller_Main_obj, GameObject)
 public:
  static constexpr bool class_persistent = true;

  void on_step() override;
  void on_async_social(const engine::AsyncEvent& result) override;
  void on_timer_0() override;
  void on_window_resize() override;
  void on_key_press(int key) override;
};

// Where the S key's screenshots go: a folder of the storage folder.
std::filesystem::path screenshot_folder(engine::Game& game);

}  // namespace flarnwick
