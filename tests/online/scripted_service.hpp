// A stand-in leaderboard service for the client's tests: a loopback listener that accepts the
// client, records the lines it sends and sends whatever the test scripts, good or bad. Every wait
// steps the side under test through a pump the test gives (the client's step, or the game's
// frames) and is bounded by wall time only as a safety net.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "online_client.hpp"

namespace scripted {

using Pump = std::function<void()>;

// Records what the client asks of the game; hands out a fixed login key.
struct Host : services::OnlineHost {
  std::vector<std::string> messages, logs, warnings, rooms, played;
  std::string key;

  void show_message(const std::string& t) override { messages.push_back(t); }
  void fatal_error(const std::string& t) override { messages.push_back("fatal: " + t); }
  void debug_log(const std::string& l) override { logs.push_back(l); }
  void warning(const std::string& l) override { warnings.push_back(l); }
  void goto_room(const std::string& r) override { rooms.push_back(r); }
  void restart_room() override { rooms.push_back("(restart)"); }
  void play_sound(const std::string& s) override { played.push_back(s); }
  void stop_sound(const std::string&) override {}
  std::vector<std::string> resource_names() override { return {}; }
  std::string login_key(const std::string&) override { return key; }

  bool logged(const std::string& part) const {
    for (const auto& l : logs)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// Steps until `done` holds; false when the safety bound runs out first.
inline bool until(const Pump& pump, const std::function<bool()>& done,
                  std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class Service {
 public:
  Service() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::listen(listener_, 8) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port_ = ntohs(a.sin_port);
    }
  }
  ~Service() {
    hang_up();
    if (listener_ >= 0) ::close(listener_);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Accepts the client's connection, reads its HELLO and welcomes it; then steps until the
  // client counts itself connected (`connected` tells).
  bool welcome(const Pump& pump, const std::function<bool()>& connected) {
    if (!until(pump, [&] { return accept_one(); })) return false;
    if (next_line(pump, "HELLO ").empty()) return false;
    send("WELCOME 1\n");
    return until(pump, connected);
  }

  // Sends bytes as they stand; blocks until the kernel took them all (the client must not need
  // stepping for that: keep it within the socket buffers, or use send_nonblocking).
  bool send(const std::string& bytes) {
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += std::size_t(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 100);
      } else {
        return false;
      }
    }
    return sent == bytes.size();
  }
  // Sends as much of the bytes as the kernel takes now; returns how much that was.
  std::size_t send_nonblocking(const std::string& bytes) {
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
      ssize_t n =
          ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) break;
      sent += std::size_t(n);
    }
    return sent;
  }
  // Lets the kernel queue a lot for the client, so that a flood is waiting at once.
  void widen_send_buffer(int bytes) {
    if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  }

  // Lines the client sent so far (after pumping them in with `read_some`).
  const std::vector<std::string>& lines() const { return lines_; }
  int count_lines(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : lines_) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  // Takes in what the client sent, without waiting.
  void read_some() {
    char b[4096];
    for (;;) {
      if (fd_ < 0) return;
      ssize_t n = ::recv(fd_, b, sizeof b, MSG_DONTWAIT);
      if (n > 0) {
        buf_.append(b, std::size_t(n));
        continue;
      }
      if (n == 0) closed_ = true;
      break;
    }
    std::size_t nl;
    while ((nl = buf_.find('\n')) != std::string::npos) {
      lines_.push_back(buf_.substr(0, nl));
      buf_.erase(0, nl + 1);
    }
  }
  // Steps until the client has sent a line that starts with `prefix` (beyond those already
  // taken by earlier calls); the line, or "" when none came.
  std::string next_line(const Pump& pump, const std::string& prefix) {
    std::string found;
    until(pump, [&] {
      read_some();
      for (; seen_ < lines_.size(); ++seen_) {
        if (lines_[seen_].rfind(prefix, 0) == 0) {
          found = lines_[seen_++];
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // True once the client ended the connection.
  bool closed_by_client(const Pump& pump) {
    return until(pump, [&] {
      read_some();
      return closed_;
    });
  }
  void hang_up() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  bool accept_one() {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    hang_up();
    fd_ = fd;
    buf_.clear();
    lines_.clear();
    seen_ = 0;
    closed_ = false;
    return true;
  }

  int listener_ = -1;
  int port_ = 0;
  int fd_ = -1;
  std::string buf_;
  std::vector<std::string> lines_;
  std::size_t seen_ = 0;
  bool closed_ = false;
};

// A client set up against a scripted service and connected to it.
struct Connected {
  Host host;
  Service service;
  services::OnlineClient client{service.address()};
  Pump pump = [this] { client.step(); };
  bool ok = false;

  Connected() {
    client.initialise(true, host);
    client.setup_and_connect(1, 1, -1, -1);
    ok = service.welcome(pump, [this] { return client.connected(); });
  }
  // Logs in under the name: the client sends LOGIN, the service sends one board and LOGIN 0.
  bool log_in(const std::string& name, std::vector<int>* results) {
    client.set_login_name(name);
    client.login_guest([results](int r) {
      if (results) results->push_back(r);
    });
    if (service.next_line(pump, "LOGIN ").empty()) return false;
    service.send("BOARD 800 0\nBOARD_END 800\nLOGIN 0\n");
    return until(pump, [this] { return client.logged_in(); });
  }
};

}  // namespace scripted
