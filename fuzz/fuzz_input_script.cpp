// The input-script reader: any text is either a script or a line-numbered error, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/runner.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto script = engine::parse_input_script(text, error);
  if (!script) {
    if (error.rfind("input line ", 0) != 0) std::abort();
    return 0;
  }
  for (const auto& [frame, event] : *script) {
    if (frame < 1) std::abort();
    using K = engine::InputEvent::Kind;
    if (event.kind == K::resize && (event.x < 64 || event.y < 64)) std::abort();
  }
  return 0;
}
