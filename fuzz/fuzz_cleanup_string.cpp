// The player-name cleaner: at most ten letters, digits and underscores, and cleaning twice changes
// nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frontend/startup/cleanup_string.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string clean = flarnwick::Cleanup_String_scr(text);
  if (clean.size() > 10) std::abort();
  for (char c : clean) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) std::abort();
  }
  if (flarnwick::Cleanup_String_scr(clean) != clean) std::abort();
  return 0;
}
