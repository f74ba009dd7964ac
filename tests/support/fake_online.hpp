// An online layer for tests: a leaderboard and states set by hand, logins recorded.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "services/online_api.hpp"

namespace testing_support {

// Only the test changes the state seen here. A recorded login or logout leaves the three flags as
// they are, so a test sets them itself to play the server's part.
class FakeOnline : public services::Online {
 public:
  bool is_logged_in = false, is_connected = false, is_responding = false;
  // When false, leaderboard 800 reports no entries whatever the list holds.
  bool board_defined = true;
  std::vector<std::pair<std::string, double>> entries;  // leaderboard 800, rank order
  std::vector<std::string> calls;

  // Fills the board with n players "Guest_100000Pk" scoring 1000 * (n - k).
  void fill(int n) {
    entries.clear();
    // fill(3) gives "Guest_100000P1" 3000, "Guest_100001P2" 2000 and "Guest_100002P3" 1000, so
    // list order and rank order agree.
    for (int k = 0; k < n; ++k) {
      entries.emplace_back("Guest_" + std::to_string(100000 + k) + "P" + std::to_string(k + 1),
                           1000.0 * (n - k));
    }
  }

  void set_login_name(const std::string& name) override { calls.push_back("name " + name); }
  // The callback is dropped and never called.
  void login_guest(std::function<void(int)>) override { calls.push_back("login"); }
  void logout() override { calls.push_back("logout"); }
  void submit(int lb, double score) override {
    // The cast cuts off any fraction, so 1234.9 is recorded as 1234.
    calls.push_back("submit " + std::to_string(lb) + " " + std::to_string(long(score)));
  }
  bool logged_in() const override { return is_logged_in; }
  bool connected() const override { return is_connected; }
  bool responding() const override { return is_responding; }
  int entry_count(int lb) const override {
    return lb == 800 && board_defined ? int(entries.size()) : 0;
  }
  std::string entry_name(int lb, int pos) const override {
    // Going through entry_count also covers an undefined board, for which no position is valid.
    return lb == 800 && pos >= 0 && pos < entry_count(lb) ? entries[pos].first : "";
  }
  double entry_score(int lb, int pos) const override {
    return lb == 800 && pos >= 0 && pos < entry_count(lb) ? entries[pos].second : 0;
  }
  int position_of(int lb, const std::string& name) const override {
    // An undefined board gives 0, the same number as first place; a name missing from a defined
    // board gives -1.
    if (lb != 800 || !board_defined) return 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      if (entries[k].first == name) return int(k);
    }
    return -1;
  }
};

}  // namespace testing_support
