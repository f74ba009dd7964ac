// The service's reading of client messages: the service runs on a thread of this process, and each
// input is sent on a fresh loopback connection (after a handshake when the first byte is even). A
// final PING must still be answered, or the connection closed: the service never hangs or crashes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "config.hpp"
#include "service.hpp"
#include "store.hpp"

namespace {

volatile std::sig_atomic_t g_stop = 0;

int start_service() {
  static scores::Store store;
  static scores::Config config;
  config.admin_token = "fuzz_token";
  config.leaderboards = {800, 801};
  config.board_size = 20;
  config.connections_per_address = 100000;  // every input comes from loopback
  config.new_names_per_minute = 1000000;
  std::string error;
  if (!store.open(":memory:", error)) {
    std::fprintf(stderr, "cannot open the database: %s\n", error.c_str());
    std::abort();
  }
  static scores::Service service(config, store, [](const std::string&) {});
  if (!service.listen("127.0.0.1", 0, error)) {
    std::fprintf(stderr, "cannot listen: %s\n", error.c_str());
    std::abort();
  }
  std::thread([] { service.run(g_stop); }).detach();
  return service.bound_port();
}

// libFuzzer's timeout alarm interrupts a blocking call now and then: an interrupted call is made
// again, so that only the service's own silence counts as a hang.
bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += std::size_t(n);
  }
  return true;
}

// Connects to the service; an interrupted connect goes on in the background and is waited for.
bool connect_to(int fd, const sockaddr_in& addr) {
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
    if (errno == EISCONN) return true;
    if (errno != EINTR && errno != EALREADY) return false;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 1000);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int port = start_service();
  if (size > 64 * 1024) return 0;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(std::uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || !connect_to(fd, addr)) std::abort();

  std::string bytes;
  if (size > 0 && data[0] % 2 == 0) {
    bytes = "HELLO flarnwick 1 1\n";
    ++data, --size;
  }
  bytes.append(reinterpret_cast<const char*>(data), size);
  bytes += "\nPING fuzz_end\n";
  // A closed connection is a fine answer; the service may close before reading everything.
  send_all(fd, bytes);

  std::string got;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, 30000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      std::fprintf(stderr, "the service stopped answering\n");
      std::abort();
    }
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buffer, std::size_t(n));
    if (got.find("PONG fuzz_end\n") != std::string::npos) break;
    if (got.size() > (16u << 20)) break;
  }
  // Reset rather than close: thousands of connections a second would otherwise leave their ports
  // waiting in TIME_WAIT until no port is left to connect from.
  linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
  return 0;
}
