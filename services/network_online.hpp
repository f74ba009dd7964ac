// The online layer over the network client: what the game asks, answered by a real connection to the
// leaderboard service.
#pragma once

#include <memory>

#include "services/online/online_client.hpp"
#include "services/online_api.hpp"

namespace services {

// Adapts OnlineClient to the Online interface by passing each call straight on, converting scores
// between the game's double and the client's 64-bit integer. It owns both the client and the host
// object through which the client reaches the game. initialise lends the host to the client by
// reference, so the host pointer must not be null by then.
class NetworkOnline : public Online {
 public:
  NetworkOnline(std::string address, std::unique_ptr<OnlineHost> host)
      : client_(std::move(address)), host_(std::move(host)) {}

  void initialise(bool host_is_persistent) override { client_.initialise(host_is_persistent, *host_); }
  void step() override { client_.step(); }
  void network_event() override { client_.network_event(); }
  void setup_and_connect(int simple_mode, int game_version, int a, int b) override {
    client_.setup_and_connect(simple_mode, game_version, a, b);
  }
  void set_notice_mask(int mask) override { client_.set_notice_mask(mask); }
  void set_login_name(const std::string& name) override { client_.set_login_name(name); }
  void login_guest(std::function<void(int)> completion) override {
    client_.login_guest(std::move(completion));
  }
  void logout() override { client_.logout(); }
  void submit(int leaderboard, double score) override {
    // The conversion cuts off the fraction: 12.9 is sent as 12.
    client_.submit(leaderboard, static_cast<std::int64_t>(score));
  }
  bool logged_in() const override { return client_.logged_in(); }
  bool connected() const override { return client_.connected(); }
  bool responding() const override { return client_.responding(); }
  int login_count() const override { return client_.login_count(); }
  double ping() const override { return client_.ping(); }
  double status() const override { return client_.status(); }
  int entry_count(int lb) const override { return client_.entry_count(lb); }
  std::string entry_name(int lb, int pos) const override { return client_.entry_name(lb, pos); }
  double entry_score(int lb, int pos) const override {
    // A double holds integers exactly up to 2^53; larger scores may be rounded.
    return static_cast<double>(client_.entry_score(lb, pos));
  }
  int position_of(int lb, const std::string& name) const override {
    return client_.position_of(lb, name);
  }
  OnlineClient& client() { return client_; }

 private:
  // Members are destroyed in reverse order, so host_ goes before the client, whose destructor must
  // therefore not call the host.
  OnlineClient client_;
  std::unique_ptr<OnlineHost> host_;
};

}  // namespace services
