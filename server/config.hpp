// Settings of the leaderboard service, read from a plain "key = value" file.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace scores {

struct Config {
    int player_limit = 1000;          // players logged in at once
    std::set<int> leaderboards{800};  // boards the service defines
    std::string admin_token;          // empty: administrative commands are off
    std::set<std::string> banned;     // login names refused with code 7
    int board_size = 1000;            // most entries sent per board
    int max_connections = 512;        // further connections are turned away
    int idle_timeout_s = 60;          // a connection without a whole message is closed after this
    int handshake_timeout_s = 5;      // a connection that has not said HELLO by then is closed
    int connections_per_address = 32; // connections at once from one peer address
    int max_queued_mb = 128;          // messages waiting for all slow readers together
    int new_names_per_minute = 10;    // names seen for the first time, per peer address
};

// Reads `path` into `cfg`. Unknown keys and bad values are reported in
// `errors` (one line each) and leave the defaults in place.
bool load_config(const std::string& path, Config& cfg, std::vector<std::string>& errors);

}  // namespace scores
