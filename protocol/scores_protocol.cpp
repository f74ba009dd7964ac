/*
 * Checks and cuts the text messages of the score protocol and builds outgoing ones. Bytes go into
 * a framer, whole lines come out of it, and a line can then be split into tokens for the name, key
 * and number checks to judge. Those checks keep no state; the framer holds the unread bytes and an
 * overflow flag that stays set until it is cleared.
 */
#include "protocol/scores_protocol.hpp"

namespace services::proto {

namespace {
bool printable(char c) { return c > 0x20 && c < 0x7f; }
bool name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

// The views point into the caller's text, which must outlive them. The loop runs one past the last
// byte to close the final token; in "A " that extra pass meets an empty token, so the line is
// refused.
std::optional<std::vector<std::string_view>> split(std::string_view line) {
    std::vector<std::string_view> out;
    if (line.empty()) return std::nullopt;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            if (i == start) return std::nullopt;  // empty token
            out.push_back(line.substr(start, i - start));
            start = i + 1;
        } else if (!printable(line[i])) {
            return std::nullopt;
        }
    }
    return out;
}

bool is_token(std::string_view s, std::size_t max_len) {
    if (s.empty() || s.size() > max_len) return false;
    for (char c : s)
        if (!printable(c)) return false;
    return true;
}

bool is_login_name(std::string_view s) {
    if (s.empty() || s.size() > kMaxLoginName) return false;
    for (char c : s)
        if (!name_char(c)) return false;
    return true;
}

bool is_entry_name(std::string_view s) {
    std::string_view prefix = kGuestPrefix;
    // A text shorter than the prefix already fails the comparison, so the second substr is never
    // asked to start past the end.
    return s.substr(0, prefix.size()) == prefix && is_login_name(s.substr(prefix.size()));
}

bool is_login_key(std::string_view s) {
    if (s.size() < kMinLoginKey || s.size() > kMaxLoginKey) return false;
    for (char c : s)
        if (!name_char(c) && c != '-') return false;
    return true;
}

bool is_resource_name(std::string_view s) {
    if (s.empty() || s.size() > kMaxResourceName) return false;
    for (char c : s)
        if (!name_char(c) && c != '.' && c != '-') return false;
    return true;
}

std::optional<std::int64_t> parse_int(std::string_view s) {
    bool neg = false;
    if (!s.empty() && s[0] == '-') {
        neg = true;
        s.remove_prefix(1);
    }
    // Eighteen digits stay below the int64 limit of about 9.2e18, so the loop cannot overflow. A
    // lone "-" is empty by now and refused.
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return neg ? -v : v;
}

void LineFramer::append(const char* data, std::size_t n) {
    if (overflow_) return;
    buf_.append(data, n);
}

std::optional<std::string> LineFramer::next() {
    if (overflow_) return std::nullopt;
    std::size_t nl = buf_.find('\n', start_);
    if (nl == std::string::npos) {
        if (buf_.size() - start_ > kMaxLine + 1) overflow_ = true;  // +1 leaves room for a '\r'
        if (start_ > 0 && start_ == buf_.size()) {
            buf_.clear();
            start_ = 0;
        }
        return std::nullopt;
    }
    std::size_t end = nl;
    // The '\r' does not count towards the limit: 512 characters and "\r\n" still pass.
    if (end > start_ && buf_[end - 1] == '\r') --end;
    if (end - start_ > kMaxLine) {
        overflow_ = true;
        return std::nullopt;
    }
    std::string out = buf_.substr(start_, end - start_);
    start_ = nl + 1;
    if (start_ == buf_.size()) {
        buf_.clear();
        start_ = 0;
    } else if (start_ >= kCompactAfter && start_ >= buf_.size() - start_) {
        // Moves fewer bytes than were taken out since the last move, so the cost of moving stays
        // linear in what passes through however much is buffered.
        moved_ += buf_.size() - start_;
        buf_.erase(0, start_);
        start_ = 0;
    }
    return out;
}

void LineFramer::clear() {
    buf_.clear();
    start_ = 0;
    moved_ = 0;
    overflow_ = false;
}

// Tokens are joined unchecked; an empty one would leave a doubled space, which split refuses.
std::string line(std::initializer_list<std::string_view> tokens) {
    std::string out;
    bool first = true;
    for (auto t : tokens) {
        if (!first) out += ' ';
        out.append(t);
        first = false;
    }
    out += '\n';
    return out;
}

}  // namespace services::proto
