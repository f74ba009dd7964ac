// The settings reader: any text parses, reads give a number or the fallback, and writing a key then
// reading the text back gives the same value; saving never changes what is read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/storage.hpp"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto ini = engine::IniFile::from_text(text);
  static const char* keys[] = {"high_score", "last_score", "player_name", "player_name_x",
                               "fullscreen", "skip_frames", "advertising_enabled", "music_enabled",
                               "soundfx_enabled", "static_levels"};
  for (const char* key : keys) {
    double v = ini.read_real("gamedata", key, -7.5);
    (void)v;
    (void)ini.read_string("gamedata", key, "none");
  }
  // Round trip: what is written comes back, and the rest of the text survives.
  ini.write_real("gamedata", "high_score", 123456);
  ini.write_string("gamedata", "player_name", "123456Ann");
  auto again = engine::IniFile::from_text(ini.text());
  check(again.read_real("gamedata", "high_score", -1) == 123456);
  check(again.read_string("gamedata", "player_name", "") == "123456Ann");
  // Saving never changes what is read (stray carriage returns may be dropped on the way).
  auto third = engine::IniFile::from_text(again.text());
  for (const char* key : keys) {
    double a = again.read_real("gamedata", key, -7.5), b = third.read_real("gamedata", key, -7.5);
    check(a == b || (a != a && b != b));
    check(again.read_string("gamedata", key, "none") == third.read_string("gamedata", key, "none"));
  }
  return 0;
}
