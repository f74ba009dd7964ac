// The game binary: reads the command line and runs Flarnwick.
#include "engine/runner.hpp"
#include "game/flarnwick.hpp"

int main(int argc, char** argv) {
  auto parsed = engine::parse_args(argc, argv, "flarnwick", FLARNWICK_VERSION);
  if (!parsed.options) return parsed.exit_code;
  engine::GameFactory factory;
  factory.make = [](engine::GameConfig config, std::vector<engine::RoomDef> rooms,
                    std::unique_ptr<engine::Backend> backend, const engine::Options& options) {
    flarnwick::DeploymentSettings settings;
    if (!options.online_host.empty()) settings.online_host = options.online_host;
    return std::make_unique<flarnwick::Flarnwick>(std::move(config), std::move(rooms),
                                                  std::move(backend), settings);
  };
  return engine::run(*parsed.options, factory);
}
