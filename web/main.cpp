// The browser build's entry point: Flarnwick in a web page. The page packs the assets at /assets;
// the storage folder is kept in the browser's own storage. There is no online client and no
// advertising network in the browser.
#include <memory>
#include <utility>

#include "engine/runner.hpp"
#include "game/flarnwick.hpp"

int main() {
  engine::Options options;
  options.asset_dir = "/assets";
  options.data_dir = "/flarnwick";
  engine::GameFactory factory;
  factory.make = [](engine::GameConfig config, std::vector<engine::RoomDef> rooms,
                    std::unique_ptr<engine::Backend> backend, const engine::Options&) {
    return std::make_unique<flarnwick::Flarnwick>(std::move(config), std::move(rooms),
                                                  std::move(backend));
  };
  // In the browser this hands the frames to the page and returns at once.
  return engine::run(options, factory);
}
