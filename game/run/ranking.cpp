/*
 * Cuts player names and leaderboard entry names down to their shown form, and finds the own rank
 * by looking up the prefixed entry name.
 */
#include "game/run/ranking.hpp"

namespace flarnwick {

namespace {
// Without the first six characters (code points, though the digits are plain ASCII).
std::string without_digits(const std::string& name) {
  std::size_t pos = 0;
  for (int skipped = 0; skipped < 6 && pos < name.size(); ++skipped) {
    // Passes the lead byte; the inner loop then passes its UTF-8 continuation bytes, so the cut
    // never splits a character.
    ++pos;
    while (pos < name.size() && (static_cast<unsigned char>(name[pos]) & 0xC0) == 0x80) ++pos;
  }
  return name.substr(pos);
}
}  // namespace

std::string shown_entry_name(const std::string& entry_name) {
  std::string name = entry_name;
  auto guest = name.find("Guest_");
  if (guest != std::string::npos) name.erase(guest, 6);
  return without_digits(name);
}

std::string own_shown_name(const std::string& player_name) { return without_digits(player_name); }

std::string own_entry_name(const std::string& player_name) { return "Guest_" + player_name; }

int own_rank(const services::Online& online, const std::string& player_name) {
  int position = online.position_of(kLeaderboard, own_entry_name(player_name));
  // Positions count from 0: position 4 gives rank 5, and -1 among 12 entries gives 13.
  return position == -1 ? online.entry_count(kLeaderboard) + 1 : position + 1;
}

}  // namespace flarnwick
