// Flarnwick on the engine: the game object that owns the global record and the platform services,
// and the common base of every game class.
#pragma once

#include <memory>

#include "engine/game.hpp"
#include "game/globals.hpp"
#include "services/ads/advertising.hpp"
#include "services/online_api.hpp"

namespace flarnwick {

// Settings of the deployment that are not the player's (ad-unit ids, the maker's web address).
struct DeploymentSettings {
  std::string banner_id = "example-banner-unit-0001";
  std::string interstitial_id = "example-interstitial-unit-0001";
  std::string maker_url = "https://example.org/flarnwick";
  std::string online_host = "127.0.0.1:25500";
  // The stand-in advertising network fails every load (to try the game's failure paths).
  bool ads_fail_loads = false;
};

class Flarnwick : public engine::Game {
 public:
  Flarnwick(engine::GameConfig config, std::vector<engine::RoomDef> rooms,
            std::unique_ptr<engine::Backend> backend, DeploymentSettings settings = {});
  ~Flarnwick() override;

  Globals global;
  const DeploymentSettings& settings() const { return settings_; }
  services::Advertising& ads() { return *ads_; }
  void set_ads(std::unique_ptr<services::Advertising> ads) { ads_ = std::move(ads); }
  services::Online& online() { return *online_; }
  void set_online(std::unique_ptr<services::Online> online) { online_ = std::move(online); }

  // Plays a sound effect while sound effects are on, at the lowest priority, not looping.
  void play_effect(const std::string& sound);

 protected:
  void dump_globals(engine::StateWriter& out) const override { global.dump(out); }
  void on_restart() override { global = Globals{}; }

 private:
  DeploymentSettings settings_;
  std::unique_ptr<services::Advertising> ads_;
  std::unique_ptr<services::Online> online_;
};

// The C++ base of every game class: gives handlers the game and its global record.
class GameObject : public engine::Instance {
 public:
  Flarnwick& fw() const { return static_cast<Flarnwick&>(game()); }
  Globals& global() const { return fw().global; }
};

// The build constant of the browser version.
inline constexpr bool kHtml5Build = FLARNWICK_HTML5 != 0;

}  // namespace flarnwick
