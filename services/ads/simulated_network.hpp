// A stand-in for the advertising network, as a real extension's test mode would behave: loads are
// answered after a short delay (successfully unless told to fail), the banner shows as a 320 by 50
// strip marked as an advertisement, the interstitial as a full-window card with a close control,
// and the Windows 8 slot as a 300 by 250 marked box. Nothing shows on platforms without advertising.
#pragma once

#include <optional>

#include "engine/game.hpp"
#include "services/ads/advertising.hpp"

namespace services {

struct AdSettings {
  bool fail_loads = false;
  int banner_delay_frames = 30;
  int interstitial_delay_frames = 60;
  int banner_width = 320, banner_height = 50;  // display pixels
};

class SimulatedAdvertising : public Advertising, public engine::Overlay {
 public:
  SimulatedAdvertising(engine::Game& game, AdSettings settings);
  ~SimulatedAdvertising() override;

  void banner_add(const std::string& ad_unit_id, int number) override;
  void banner_move(double display_x, double display_y) override;
  void banner_remove() override;
  void interstitial_init(const std::string& ad_unit_id) override;
  void interstitial_load() override;
  void interstitial_show() override;
  void slot_enable(double x, double y, double value) override;
  void slot_move(int slot, double x, double y) override;

  void update(engine::Game& game) override;
  void draw(engine::Game& game) override;
  bool take_press(engine::Game& game, double window_x, double window_y) override;

  bool banner_shown() const { return banner_added_ && banner_at_.has_value(); }
  bool interstitial_shown() const { return interstitial_open_; }
  bool slot_shown() const { return slot_at_.has_value(); }

 private:
  struct Pending {
    std::int64_t due_frame;
    std::string type;
  };
  bool mobile() const;
  engine::Rect banner_rect() const;  // window pixels
  engine::Rect close_rect() const;
  void post(const std::string& type, bool loaded);

  AdSettings settings_;
  std::vector<Pending> pending_;
  bool banner_added_ = false;
  std::optional<std::pair<double, double>> banner_at_;  // display pixels
  bool interstitial_ready_ = false;
  bool interstitial_open_ = false;
  std::optional<std::pair<double, double>> slot_at_;  // GUI pixels
};

}  // namespace services
