#include "frontend/startup/game_factory.hpp"

#include <cstdlib>

#include "frontend/online/network_host.hpp"
#include "game/flarnwick.hpp"
#include "services/ads/simulated_network.hpp"
#include "services/online/online_client.hpp"

namespace flarnwick {

engine::GameFactory game_factory() {
  engine::GameFactory factory;
  factory.make = [](engine::GameConfig config, std::vector<engine::RoomDef> rooms,
                    std::unique_ptr<engine::Backend> backend, const engine::Options& options) {
    DeploymentSettings settings;
    if (!options.online_host.empty()) settings.online_host = options.online_host;
    if (const char* fail = std::getenv("FLARNWICK_ADS_FAIL"); fail && *fail == '1') {
      settings.ads_fail_loads = true;
    }
    auto game = std::make_unique<Flarnwick>(std::move(config), std::move(rooms), std::move(backend),
                                            settings);
    // The options' debug switch shows the debug log on the terminal, as --verbose does.
    Flarnwick* shown = game.get();
    game->set_debug_log_switch([shown] { return shown->global.debug != 0; });
    use_network_online(*game, settings.online_host);
    services::AdSettings ads;
    ads.fail_loads = settings.ads_fail_loads;
    game->set_ads(std::make_unique<services::SimulatedAdvertising>(*game, ads));
    return std::unique_ptr<engine::Game>(std::move(game));
  };
  return factory;
}

engine::OptionRules option_rules() {
  engine::OptionRules rules;
  // The client's own address rule: an address it would refuse must not fall back, unnoticed, to
  // the default board.
  rules.online_host = [](const std::string& address) {
    return services::OnlineClient().set_address(address);
  };
  return rules;
}

}  // namespace flarnwick
