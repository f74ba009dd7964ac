/*
 * Reads the service's settings file line by line into a record that already holds the defaults.
 * Each line is trimmed, cut at its first '=' and matched against the known keys, and numbers pass
 * a range check before they are stored. Reading goes on after a bad line, so one pass reports them
 * all. Good lines are stored even when others fail, so a caller that gets false holds a partly
 * filled record.
 */
#include "config.hpp"

#include <filesystem>
#include <fstream>

#include "protocol/scores_protocol.hpp"

namespace scores {

namespace {

std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Empty items are dropped, so "800, ,801," gives 800 and 801. A text without a comma is one item,
// and an empty text gives an empty list.
std::vector<std::string> split_list(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t comma = s.find(',', start);
        if (comma == std::string::npos) comma = s.size();
        std::string item = trim(s.substr(start, comma - start));
        if (!item.empty()) out.push_back(item);
        start = comma + 1;
    }
    return out;
}

// Leaves `out` untouched on failure, which is what keeps a default in place. The bounds are tested
// before the cast, so `hi` must itself fit an int.
bool parse_range(const std::string& v, std::int64_t lo, std::int64_t hi, int& out) {
    auto n = services::proto::parse_int(v);
    if (!n || *n < lo || *n > hi) return false;
    out = static_cast<int>(*n);
    return true;
}

}  // namespace

bool load_config(const std::string& path, Config& cfg, std::vector<std::string>& errors) {
    std::error_code ec;
    // On Linux a directory can be opened for reading and fails at the first read, which would look
    // like an empty file with no errors. A missing path gives false here and is reported by the
    // open below.
    if (std::filesystem::is_directory(path, ec)) {
        errors.push_back("settings file " + path + " is a directory, not a file");
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        errors.push_back("cannot open settings file " + path);
        return false;
    }
    std::string raw;
    int lineno = 0;
    bool ok = true;
    auto bad = [&](const std::string& what) {
        errors.push_back(path + ":" + std::to_string(lineno) + ": " + what);
        ok = false;
    };
    while (std::getline(in, raw)) {
        ++lineno;
        std::string s = trim(raw);
        // A '#' starts a comment at the head of a line and nowhere else; after a value it is part
        // of the value.
        if (s.empty() || s[0] == '#') continue;
        // The first '=' separates, so a value may contain more of them: "key = a=b" has the value
        // "a=b".
        std::size_t eq = s.find('=');
        if (eq == std::string::npos) {
            bad("expected key = value");
            continue;
        }
        std::string key = trim(s.substr(0, eq));
        std::string value = trim(s.substr(eq + 1));
        if (key == "player_limit") {
            if (!parse_range(value, 0, 1000000, cfg.player_limit)) bad("player_limit must be 0 to 1000000");
        } else if (key == "board_size") {
            if (!parse_range(value, 1, services::proto::kMaxBoardEntries, cfg.board_size))
                bad("board_size must be 1 to 10000");
        } else if (key == "max_connections") {
            if (!parse_range(value, 1, 100000, cfg.max_connections)) bad("max_connections must be 1 to 100000");
        } else if (key == "idle_timeout") {
            if (!parse_range(value, 1, 86400, cfg.idle_timeout_s)) bad("idle_timeout must be 1 to 86400");
        } else if (key == "handshake_timeout") {
            if (!parse_range(value, 1, 600, cfg.handshake_timeout_s)) bad("handshake_timeout must be 1 to 600");
        } else if (key == "connections_per_address") {
            if (!parse_range(value, 1, 100000, cfg.connections_per_address))
                bad("connections_per_address must be 1 to 100000");
        } else if (key == "max_queued_mb") {
            if (!parse_range(value, 1, 65536, cfg.max_queued_mb)) bad("max_queued_mb must be 1 to 65536");
        } else if (key == "new_names_per_minute") {
            if (!parse_range(value, 1, 1000000, cfg.new_names_per_minute))
                bad("new_names_per_minute must be 1 to 1000000");
        } else if (key == "leaderboards") {
            std::set<int> boards;
            bool good = true;
            for (const auto& item : split_list(value)) {
                int b = 0;
                // A bad item leaves b at 0 and that 0 is inserted too, but `good` is then false
                // and the whole set is discarded. A good list replaces the default board instead
                // of adding to it, and duplicates merge.
                if (!parse_range(item, 0, 2147483647, b)) good = false;
                boards.insert(b);
            }
            if (!good) bad("leaderboards must be a comma-separated list of numbers");
            else if (boards.empty()) bad("leaderboards must name at least one board");
            else cfg.leaderboards = boards;
        } else if (key == "admin_token") {
            // The value itself is never echoed into messages or logs.
            if (value.empty() || services::proto::is_token(value, 128)) cfg.admin_token = value;
            else bad("admin_token must be 1 to 128 printable characters without spaces");
        } else if (key == "banned") {
            // Names add up over repeated "banned" lines, whereas a repeated number or board list
            // overwrites the earlier one.
            for (const auto& item : split_list(value)) {
                if (services::proto::is_login_name(item)) cfg.banned.insert(item);
                else bad("banned name is not a valid login name");
            }
        } else {
            bad("unknown key '" + key + "'");
        }
    }
    return ok;
}

}  // namespace scores
