// Wire protocol shared by the leaderboard service and the game's online client.
// One message per line, tokens separated by single spaces, plain ASCII.
// See docs/protocol.md for the full description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services::proto {

inline constexpr const char* kGameId = "flarnwick";
inline constexpr int kProtocolVersion = 1;
inline constexpr int kDefaultPort = 25500;

// Longest message, newline excluded, accepted in either direction.
inline constexpr std::size_t kMaxLine = 512;
// Longest name of a leaderboard entry ("Guest_" and the login name).
inline constexpr std::size_t kMaxEntryName = 64;
// Longest login name: six digits and at most ten cleaned characters.
inline constexpr std::size_t kMaxLoginName = 16;
// A login key, the player's secret that binds a login name: 16 to 64 characters.
inline constexpr std::size_t kMinLoginKey = 16;
inline constexpr std::size_t kMaxLoginKey = 64;
// Longest room, sound or resource name carried by a service command.
inline constexpr std::size_t kMaxResourceName = 128;
// Most entries a single leaderboard message may announce.
inline constexpr std::int64_t kMaxBoardEntries = 10000;
// Largest score the service stores (fifteen digits).
inline constexpr std::int64_t kMaxScore = 999999999999999;

inline constexpr const char* kGuestPrefix = "Guest_";

// Login result codes.
enum LoginCode : int {
    kLoginOk = 0,
    kLoginKeyRequired = 1,
    kLoginWrongKey = 3,
    kLoginPlayerLimit = 4,
    kLoginNameInUse = 5,
    kLoginAlreadyLoggedIn = 6,
    kLoginBanned = 7,
    kLoginInvalidName = 11,
    kLoginCouldNotConnect = 13,
    kLoginDisconnected = 24,
};

// Splits a line into tokens on single spaces. Returns nothing when the line is
// empty, has leading, trailing or doubled spaces, or holds a byte outside the
// printable ASCII range.
std::optional<std::vector<std::string_view>> split(std::string_view line);

// A token: 1 to `max_len` printable ASCII characters, no space.
bool is_token(std::string_view s, std::size_t max_len);
// A login name: 1 to 16 of A-Z, a-z, 0-9 and '_'.
bool is_login_name(std::string_view s);
// An entry name: "Guest_" followed by a login name.
bool is_entry_name(std::string_view s);
// A score the service stores: 0 to kMaxScore.
inline bool is_score(std::int64_t v) { return v >= 0 && v <= kMaxScore; }
// A login key: 16 to 64 of A-Z, a-z, 0-9, '_' and '-'.
bool is_login_key(std::string_view s);
// A room, sound or resource name: 1 to 128 of A-Z, a-z, 0-9, '_', '.', '-'.
bool is_resource_name(std::string_view s);

// Decimal whole number, optional leading '-', at most 18 digits, no leading '+'.
std::optional<std::int64_t> parse_int(std::string_view s);

// Collects bytes from a stream and hands out complete lines. A trailing '\r'
// before the newline is dropped. Once a line grows past kMaxLine the framer
// reports overflow and keeps reporting it. Taking lines out costs time in
// proportion to their length, however much is buffered behind them.
class LineFramer {
public:
    void append(const char* data, std::size_t n);
    // The next complete line, or nothing when none is complete yet.
    std::optional<std::string> next();
    bool overflow() const { return overflow_; }
    std::size_t buffered() const { return buf_.size() - start_; }
    // Bytes moved to the front of the buffer so far, a figure for tests.
    std::size_t moved() const { return moved_; }
    void clear();

private:
    // Lines taken out are dropped from the front of the buffer once they are
    // at least this long and at least as long as what is left behind them.
    static constexpr std::size_t kCompactAfter = 4096;

    std::string buf_;
    std::size_t start_ = 0;
    std::size_t moved_ = 0;
    bool overflow_ = false;
};

// Builds a line from tokens, adding the newline.
std::string line(std::initializer_list<std::string_view> tokens);

}  // namespace services::proto
