// Long attacks on the leaderboard service, each made by a small client in the test against the
// real service: many connections from one address, and many players who stop reading.
#include <fcntl.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>

#include "online/online_test_support.hpp"
#include "soak/soak_support.hpp"

namespace {

using namespace online_test;

void raise_descriptor_limit() {
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  setrlimit(RLIMIT_NOFILE, &rl);
}

// A non-blocking connection from `from`; -1 when it cannot be made.
int connect_from(int port, const char* from) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in src{};
  src.sin_family = AF_INET;
  inet_pton(AF_INET, from, &src.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
      (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Closes with a reset, so that thousands of reconnections leave no ports waiting.
void reset_close(int fd) {
  linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
}

// 1000 sockets from 127.0.0.1, a third each never saying HELLO, trickling an unfinished line a
// byte every 5 s, or saying HELLO and then a PING every 30 s. A socket the service closes comes
// back two seconds later.
class ConnectionFlood {
 public:
  ConnectionFlood(int port, int sockets) : port_(port), socks_(static_cast<std::size_t>(sockets)) {
    thread_ = std::thread([this] { run(); });
  }
  ~ConnectionFlood() {
    stop_ = true;
    thread_.join();
    for (auto& s : socks_)
      if (s.fd >= 0) reset_close(s.fd);
  }
  int reconnections() const { return reconnections_; }

 private:
  struct Sock {
    int fd = -1;
    Clock::time_point next{};  // next byte, ping or reconnection
    std::size_t sent = 0;
  };
  void run() {
    const std::string unfinished = "HELLO flarnwick 1 1";
    char buf[4096];
    while (!stop_) {
      auto now = Clock::now();
      for (std::size_t k = 0; k < socks_.size(); ++k) {
        Sock& s = socks_[k];
        if (s.fd < 0) {
          if (now < s.next) continue;
          s.fd = connect_from(port_, "127.0.0.1");
          s.sent = 0;
          s.next = now + std::chrono::milliseconds(k % 3 == 2 ? 100 : 5000);
          ++reconnections_;
          continue;
        }
        ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
          reset_close(s.fd);
          s.fd = -1;
          s.next = now + 2s;
          continue;
        }
        if (now < s.next || k % 3 == 0) continue;
        if (k % 3 == 1) {
          (void)!::send(s.fd, &unfinished[s.sent++ % unfinished.size()], 1, MSG_NOSIGNAL);
          s.next = now + 5s;
        } else {
          std::string msg = s.sent++ == 0 ? "HELLO flarnwick 1 1\n" : "PING flood\n";
          (void)!::send(s.fd, msg.data(), msg.size(), MSG_NOSIGNAL);
          s.next = now + 30s;
        }
      }
      std::this_thread::sleep_for(20ms);
    }
  }
  int port_;
  std::vector<Sock> socks_;
  std::atomic<bool> stop_{false};
  std::atomic<int> reconnections_{0};
  std::thread thread_;
};

TEST(ServiceAttacks, AThousandConnectionsFromOneAddressLeaveRoomForAnother) {
  FLARNWICK_LONG_ONLY();
  raise_descriptor_limit();
  TempDir dir;
  ServiceProcess svc(dir);  // the default limits
  ASSERT_TRUE(svc.start());
  ConnectionFlood flood(svc.port(), 1000);
  std::this_thread::sleep_for(3s);  // the flood has filled what it can
  int attempts = 0, served = 0;
  double worst_ms = 0;
  auto end = Clock::now() + 60s;
  while (Clock::now() < end) {
    ++attempts;
    auto start = Clock::now();
    RawConn honest = RawConn::to(svc.port(), "127.0.0.2");
    honest.send_raw("HELLO flarnwick 1 1\nLOGIN 123456Honest\n");
    auto welcome = honest.read_line(3000ms);
    auto login = honest.read_until("LOGIN", 3000ms);
    worst_ms =
        std::max(worst_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    EXPECT_EQ(welcome, "WELCOME 1") << "attempt " << attempts;
    EXPECT_EQ(login, "LOGIN 0") << "attempt " << attempts;
    if (welcome == "WELCOME 1" && login == "LOGIN 0") ++served;
    honest.send_raw("LOGOUT\n");
    honest.read_until("LOGGED_OUT", 3000ms);
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_EQ(served, attempts);
  std::printf(
      "connection flood: %d of %d honest logins served, worst %.1f ms, %d flood connections\n",
      served, attempts, worst_ms, flood.reconnections());
}

TEST(ServiceAttacks, FiveHundredPlayersWhoStopReadingKeepTheServiceSmall) {
  FLARNWICK_LONG_ONLY();
  raise_descriptor_limit();
  TempDir dir;
  ASSERT_TRUE(write_first_release_database(dir.file("scores.db"), 1000));
  ServiceProcess svc(dir, "connections_per_address = 1000\nnew_names_per_minute = 1000\n");
  // Freed memory that the address sanitizer keeps aside would count as resident.
  svc.in_child = [] {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = std::string(asan ? asan : "") + ":quarantine_size_mb=16";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
  };
  ASSERT_TRUE(svc.start());
  std::vector<RawConn> sleepers;
  for (int k = 0; k < 500; ++k) {
    sleepers.push_back(RawConn::to(svc.port(), nullptr, 4096));
    sleepers.back().send_raw("HELLO flarnwick 1 1\nLOGIN " + std::to_string(300000 + k) + "Zzz\n");
  }
  RawConn submitter = RawConn::to(svc.port());
  submitter.send_raw("HELLO flarnwick 1 1\nLOGIN 123456Rita\n");
  ASSERT_EQ(submitter.read_until("LOGIN", 10000ms), "LOGIN 0");
  long long start_kb = process_status_kb(svc.pid(), "VmRSS"), most_kb = start_kb;
  int submissions = 0;
  auto end = Clock::now() + 60s;
  for (int score = 100000; Clock::now() < end; ++score, ++submissions) {
    submitter.send_raw("SUBMIT 800 " + std::to_string(score) + "\n");
    ASSERT_EQ(submitter.read_until("SUBMIT_", 10000ms), "SUBMIT_OK 800 " + std::to_string(score));
    most_kb = std::max(most_kb, process_status_kb(svc.pid(), "VmRSS"));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_LT(most_kb, 200 * 1024);
  std::printf(
      "slow readers: %d submissions, resident %lld kB at the start, at most %lld kB, %d dropped\n",
      submissions, start_kb, most_kb, count_of(svc.log_text(), " dropped: "));
}

}  // namespace
