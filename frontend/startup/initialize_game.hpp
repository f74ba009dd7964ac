// The start-up room's object: brings up the game and makes sure a player name is stored.
#pragma once

#include <string>

#include "game/flarnwick.hpp"

namespace flarnwick {

// Sets up the global record, the online client, the window mode and interstitial advertising, shows
// the logo, and one second later enters the main room. While no name is stored it first asks for
// one in the text-input dialog, again and again until the answer cleans to a usable name, and
// stores it as six random digits followed by the cleaned name.
class Initialize_Game_obj : public GameObject {
  ENGINE_CLASS(Initialize_Game_obj, GameObject)
 public:
  static constexpr int kNoDialog = -1;
  static constexpr const char* kFirstPrompt = "Enter your name to begin (max 10 characters)";
  static constexpr const char* kNotAProperNamePrompt =
      "What's that? Thats not a proper name, try again!";
  static constexpr const char* kEmptyNamePrompt = "Please type a name before hitting ok =)";

  int name = kNoDialog;  // the pending dialog's identifier
  std::string inputtext = kFirstPrompt;

  // Runs after the online host's create handler (the room places the host first).
  void on_create() override;
  // One second after creation: enter the main room, or ask for a name.
  void on_timer_2() override;
  // Opens the name dialog.
  void on_timer_0() override;
  void on_async_dialog(const engine::AsyncEvent& event) override;
  // One frame after a usable answer: store the name and enter the main room.
  void on_timer_1() override;
  void on_draw_gui() override;
  void dump_fields(engine::StateWriter& out) const override;

 private:
  bool runs_on_phone() const;
};

}  // namespace flarnwick
