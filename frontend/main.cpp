// The game binary: reads the command line and runs Flarnwick.
#include <cstdlib>

#include "engine/runner.hpp"
#include "frontend/online/network_host.hpp"
#include "game/flarnwick.hpp"
#include "services/ads/simulated_network.hpp"

int main(int argc, char** argv) {
  auto parsed = engine::parse_args(argc, argv, "flarnwick", FLARNWICK_VERSION);
  if (!parsed.options) return parsed.exit_code;
  engine::GameFactory factory;
  factory.make = [](engine::GameConfig config, std::vector<engine::RoomDef> rooms,
                    std::unique_ptr<engine::Backend> backend, const engine::Options& options) {
    flarnwick::DeploymentSettings settings;
    if (!options.online_host.empty()) settings.online_host = options.online_host;
    if (const char* fail = std::getenv("FLARNWICK_ADS_FAIL"); fail && *fail == '1') {
      settings.ads_fail_loads = true;
    }
    auto game = std::make_unique<flarnwick::Flarnwick>(std::move(config), std::move(rooms),
                                                       std::move(backend), settings);
    flarnwick::use_network_online(*game, settings.online_host);
    services::AdSettings ads;
    ads.fail_loads = settings.ads_fail_loads;
    game->set_ads(std::make_unique<services::SimulatedAdvertising>(*game, ads));
    return game;
  };
  return engine::run(*parsed.options, factory);
}
