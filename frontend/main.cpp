// The game binary: reads the command line and runs Flarnwick.
#include "engine/runner.hpp"
#include "frontend/startup/game_factory.hpp"

int main(int argc, char** argv) {
  auto parsed =
      engine::parse_args(argc, argv, "flarnwick", FLARNWICK_VERSION, flarnwick::option_rules());
  if (!parsed.options) return parsed.exit_code;
  return engine::run(*parsed.options, flarnwick::game_factory());
}
