// What the game asks of the online player-account and leaderboard client.
//
// The base class answers as a client that never reaches the service: not responding, not connected,
// not logged in, no leaderboards; set-up, log-out and submissions do nothing. The networked client
// overrides it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "protocol/scores_protocol.hpp"

namespace services {

// The scores a leaderboard carries run from 0 to this.
inline constexpr double kMaxScore = double(proto::kMaxScore);
// Whether a login key has the shape that can travel with a login.
inline bool is_login_key(std::string_view key) { return proto::is_login_key(key); }

class Online {
 public:
  virtual ~Online() = default;

  // The host object's events.
  virtual void initialise(bool host_is_persistent) { (void)host_is_persistent; }
  virtual void step() {}
  virtual void network_event() {}

  // Simple mode, the game's version number, and no synchronised player classes (-1, -1).
  virtual void setup_and_connect(int simple_mode, int game_version, int player_class,
                                 int other_class) {
    (void)simple_mode, (void)game_version, (void)player_class, (void)other_class;
  }
  virtual void set_notice_mask(int mask) { (void)mask; }
  virtual void set_login_name(const std::string& name) { (void)name; }
  // The completion is called once for each login answer, from within step().
  virtual void login_guest(std::function<void(int)> completion) { (void)completion; }
  virtual void logout() {}
  virtual void submit(int leaderboard, double score) { (void)leaderboard, (void)score; }

  virtual bool logged_in() const { return false; }
  virtual bool connected() const { return false; }
  virtual bool responding() const { return false; }
  virtual int login_count() const { return 0; }
  virtual double ping() const { return 0; }
  virtual double status() const { return 0; }
  // The text of a login result code.
  virtual std::string result_text(int code) const;

  // Leaderboard reads, answered at once from the local copy. Positions count from 0.
  virtual int entry_count(int leaderboard) const {
    (void)leaderboard;
    return 0;
  }
  virtual std::string entry_name(int leaderboard, int position) const {
    (void)leaderboard, (void)position;
    return "";
  }
  virtual double entry_score(int leaderboard, int position) const {
    (void)leaderboard, (void)position;
    return 0;
  }
  // Position of the first entry with exactly this name; -1 when absent; 0 while the leaderboard is
  // not defined.
  virtual int position_of(int leaderboard, const std::string& name) const {
    (void)leaderboard, (void)name;
    return 0;
  }
};

}  // namespace services
