// The advertising layers: the mobile advertising extension (banner and interstitial, on Android and
// iOS) and the Windows 8 app's advertising slot.
#pragma once

#include <string>
#include <vector>

namespace engine {
class Game;
}

namespace services {

class Advertising {
 public:
  explicit Advertising(engine::Game& game) : game_(game) {}
  virtual ~Advertising() = default;

  // The mobile extension. Every load is answered later by an asynchronous advertising ("social")
  // result with "type", "loaded" and, for a banner, "width" and "height" in display pixels.
  virtual void banner_add(const std::string& ad_unit_id, int number);
  virtual void banner_move(double display_x, double display_y);
  virtual void banner_remove();
  virtual void interstitial_init(const std::string& ad_unit_id);
  virtual void interstitial_load();
  virtual void interstitial_show();

  // The Windows 8 app's slot, in GUI-layer coordinates.
  virtual void slot_enable(double x, double y, double value);
  virtual void slot_move(int slot, double x, double y);

  // Every call so far, for tests ("banner_add ca-app-pub... 1").
  const std::vector<std::string>& calls() const { return calls_; }

 protected:
  void record(const std::string& call) { calls_.push_back(call); }
  engine::Game& game_;

 private:
  std::vector<std::string> calls_;
};

}  // namespace services
