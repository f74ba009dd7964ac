// The game client's reading of service messages: a stand-in service on a loopback socket of this
// process accepts the client, welcomes it (when the first byte is even), sends the input and hangs
// up. The client must take it all without crashing and end up not connected.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "online_client.hpp"

namespace {

struct Host : services::OnlineHost {
  void show_message(const std::string&) override {}
  void fatal_error(const std::string&) override { std::abort(); }
  void debug_log(const std::string&) override {}
  void goto_room(const std::string&) override {}
  void restart_room() override {}
  void play_sound(const std::string&) override {}
  void stop_sound(const std::string&) override {}
  std::vector<std::string> resource_names() override {
    return {"Main_room", "Coin_snd", "bad name", "Player_obj"};
  }
  std::string login_key(const std::string&) override { return "Fuzz_key-0123456789abcdefghijkl"; }
};

int g_port = 0;

int start_listener() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::abort();
  }
  g_port = ntohs(addr.sin_port);
  return fd;
}

void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;  // the client hung up first: fine
    sent += std::size_t(n);
  }
}

bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int listener = start_listener();
  static Host host;
  if (size > 256 * 1024) return 0;

  services::OnlineClient client("127.0.0.1:" + std::to_string(g_port));
  client.initialise(true, host);
  client.setup_and_connect(1, 1, 0, 0);
  int peer = -1;
  for (int k = 0; k < 1000 && peer < 0; ++k) {
    client.step();
    if (readable(listener, 1)) peer = ::accept(listener, nullptr, nullptr);
  }
  if (peer < 0) std::abort();

  bool welcome = size > 0 && data[0] % 2 == 0;
  if (welcome) {
    ++data, --size;
    send_all(peer, "WELCOME 1\n");
    for (int k = 0; k < 1000 && !client.connected(); ++k) {
      client.step();
      readable(peer, 0);
    }
    client.set_login_name("123456Ann");
    client.login_guest([](int) {});
    client.submit(800, 5000);
  }
  send_all(peer, std::string(reinterpret_cast<const char*>(data), size));
  ::shutdown(peer, SHUT_WR);
  for (int k = 0; k < 2000 && client.status() >= 3; ++k) {
    client.step();
    (void)client.entry_count(800);
    (void)client.entry_name(800, 0);
    (void)client.entry_score(800, 0);
    (void)client.position_of(800, "Guest_123456Ann");
    // Keep the peer's receive side drained so the client's answers never block.
    char sink[4096];
    while (readable(peer, 0) && ::recv(peer, sink, sizeof sink, 0) > 0) {
    }
  }
  // Reset rather than close, so that thousands of connections leave no ports in TIME_WAIT.
  linger reset{1, 0};
  ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(peer);
  return 0;
}
