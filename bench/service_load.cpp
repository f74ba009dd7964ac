// Load on the leaderboard service: starts flarnwick-scores on a free loopback port with a fresh
// database, connects many clients at once and measures logins per second, submissions per second
// and the time from sending a submission to its answer. Prints `figure: value unit` lines.
//
//   flarnwick_service_load SERVICE_BINARY [--clients N] [--rounds N] [--seconds S] [--stored N]
//
// --stored N first fills the database with N scores of other players (through the sqlite3 shell),
// to show that a submission costs the same on a large table.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// One connection's state. `in` holds bytes received after the last full line, `out` holds bytes
// the socket has not yet taken, and `score` is the last score submitted, which only grows.
struct Client {
  int fd = -1;
  std::string in, out;
  std::string name;
  bool waiting = false;  // an answer is outstanding
  Clock::time_point sent{};
  std::int64_t score = 0;
};

// Stays -1 until the fork returns in the parent. The check for a positive id in die matters
// because kill with -1 would signal every process this user may signal.
pid_t g_service = -1;

// Stops the service that this program started, then gives up.
[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "service load: %s\n", why.c_str());
  if (g_service > 0) {
    ::kill(g_service, SIGTERM);
    ::waitpid(g_service, nullptr, 0);
  }
  std::exit(1);
}

// Connects while the socket still blocks, so the connection stands when this returns, and only
// then makes it non-blocking. The receive loop in pump relies on that: it reads until recv fails
// for lack of data. TCP_NODELAY sends the short request lines at once, so that no batching delay
// enters the measured times.
int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(std::uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) die("cannot connect");
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// Sends what is queued and reads what arrived on every client; calls on_line for each full line.
template <typename OnLine>
void pump(std::vector<Client>& clients, int timeout_ms, OnLine&& on_line) {
  std::vector<pollfd> fds(clients.size());
  for (std::size_t k = 0; k < clients.size(); ++k) {
    // POLLOUT is asked for only with bytes queued; an idle socket is nearly always writable, and
    // poll would return at once each time.
    fds[k] = {clients[k].fd, short(POLLIN | (clients[k].out.empty() ? 0 : POLLOUT)), 0};
  }
  if (::poll(fds.data(), fds.size(), timeout_ms) < 0) die("poll failed");
  char buffer[65536];
  for (std::size_t k = 0; k < clients.size(); ++k) {
    Client& c = clients[k];
    if ((fds[k].revents & POLLOUT) && !c.out.empty()) {
      ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
      if (n > 0) c.out.erase(0, std::size_t(n));
    }
    if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) {
      for (;;) {
        ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n == 0) die("the service closed a connection");
        // Normally this means that everything received so far has been read.
        if (n < 0) break;
        c.in.append(buffer, std::size_t(n));
      }
      std::size_t start = 0, end;
      // The line passed on is a view into c.in, valid only during the call. The callback may call
      // send_now on the same client, since that changes only c.out. After "AB\nCD" the callback
      // gets "AB", and "CD" stays for the next round.
      while ((end = c.in.find('\n', start)) != std::string::npos) {
        on_line(c, std::string_view(c.in).substr(start, end - start));
        start = end + 1;
      }
      c.in.erase(0, start);
    }
  }
}

// Appends before sending, so a new line cannot overtake bytes still queued from an earlier one.
// What the socket does not take now stays in c.out, and pump sends it once poll reports room.
void send_now(Client& c, const std::string& line) {
  c.out += line;
  ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
  if (n > 0) c.out.erase(0, std::size_t(n));
}

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    die("usage: flarnwick_service_load SERVICE_BINARY [--clients N] [--rounds N] [--seconds S] "
        "[--stored N]");
  std::string binary = argv[1];
  int client_count = 200, rounds = 10, stored = 0;
  double submit_seconds = 5;
  for (int k = 2; k + 1 < argc; k += 2) {
    std::string a = argv[k];
    if (a == "--clients") client_count = std::atoi(argv[k + 1]);
    else if (a == "--rounds") rounds = std::atoi(argv[k + 1]);
    else if (a == "--seconds") submit_seconds = std::atof(argv[k + 1]);
    else if (a == "--stored") stored = std::atoi(argv[k + 1]);
    else die("unknown option " + a);
  }

  fs::path dir = fs::temp_directory_path() / ("flarnwick-service-load-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path port_file = dir / "port";
  std::string db = (dir / "scores.db").string();
  if (stored > 0) {
    std::string fill =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE scores(board INTEGER NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL,"
        " seq INTEGER NOT NULL, PRIMARY KEY(board, name));"
        "CREATE INDEX scores_rank ON scores(board, score DESC, seq ASC);"
        "WITH RECURSIVE k(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM k WHERE x < " + std::to_string(stored) + ")"
        " INSERT INTO scores SELECT 800, 'Guest_' || (100000 + x) || 'S', x * 7 % 100000, x FROM k;";
    FILE* shell = ::popen(("sqlite3 '" + db + "' >/dev/null").c_str(), "w");
    if (!shell) die("cannot run the sqlite3 shell");
    std::fwrite(fill.data(), 1, fill.size(), shell);
    if (::pclose(shell) != 0) die("the sqlite3 shell could not fill the database");
  }
  // Every client comes from loopback: the per-address limits are raised for them.
  std::string config = (dir / "scores.cfg").string();
  std::ofstream(config) << "connections_per_address = 100000\nnew_names_per_minute = 100000\n";
  pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stderr);
    ::execl(binary.c_str(), binary.c_str(), "--port", "0", "--db", db.c_str(), "--config", config.c_str(),
            "--port-file", port_file.string().c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  g_service = pid;
  int port = 0;
  for (int k = 0; k < 500 && port == 0; ++k) {
    std::ifstream in(port_file);
    if (!(in >> port)) port = 0;
    if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (port == 0) die("the service did not start");

  std::vector<Client> clients(static_cast<std::size_t>(client_count));
  for (int k = 0; k < client_count; ++k) {
    clients[std::size_t(k)].fd = connect_to(port);
    clients[std::size_t(k)].name = "100000load" + std::to_string(k);
    send_now(clients[std::size_t(k)], "HELLO flarnwick 1 1\n");
  }
  int welcomed = 0;
  while (welcomed < client_count) {
    pump(clients, 5000, [&](Client&, std::string_view line) {
      if (line == "WELCOME 1") ++welcomed;
      else if (line.substr(0, 3) == "ERR") die("refused: " + std::string(line));
    });
  }

  // Logins: every client logs in, then out, `rounds` times; answers come after the boards.
  int logins = 0;
  auto login_start = Clock::now();
  for (int round = 0; round < rounds; ++round) {
    int answered = 0, out = 0;
    for (auto& c : clients) send_now(c, "LOGIN " + c.name + "\n");
    while (answered < client_count) {
      pump(clients, 5000, [&](Client& c, std::string_view line) {
        if (line.substr(0, 6) == "LOGIN ") {
          if (line != "LOGIN 0") die("login refused: " + std::string(line));
          ++answered;
          if (round + 1 < rounds) send_now(c, "LOGOUT\n");
        } else if (line.substr(0, 11) == "LOGGED_OUT ") {
          ++out;
        }
      });
    }
    logins += answered;
    if (round + 1 < rounds) {
      while (out < client_count) {
        pump(clients, 5000, [&](Client&, std::string_view line) {
          if (line.substr(0, 11) == "LOGGED_OUT ") ++out;
        });
      }
    }
  }
  double login_time = seconds_since(login_start);

  // Submissions: each client sends a better score as soon as the last one is answered, so every
  // submission changes the board and the service keeps pushing it to everyone.
  std::vector<double> latencies;
  latencies.reserve(1 << 20);
  auto submit = [](Client& c) {
    c.score += 1 + (c.fd % 7);
    c.waiting = true;
    c.sent = Clock::now();
    send_now(c, "SUBMIT 800 " + std::to_string(c.score) + "\n");
  };
  auto submit_start = Clock::now();
  for (auto& c : clients) submit(c);
  bool stopping = false;
  int outstanding = client_count;
  while (outstanding > 0) {
    stopping = stopping || seconds_since(submit_start) >= submit_seconds;
    pump(clients, 5000, [&](Client& c, std::string_view line) {
      if (line.substr(0, 10) == "SUBMIT_OK " || line.substr(0, 11) == "SUBMIT_ERR ") {
        if (line[7] == 'E') die("submission refused: " + std::string(line));
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - c.sent).count());
        c.waiting = false;
        if (stopping) --outstanding;
        else submit(c);
      }
    });
  }
  double submit_time = seconds_since(submit_start);

  for (auto& c : clients) ::close(c.fd);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  fs::remove_all(dir);

  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) {
    return latencies[std::min(latencies.size() - 1, std::size_t(p * double(latencies.size())))];
  };
  std::printf("service-logins: %.0f /s (%d clients)\n", logins / login_time, client_count);
  std::string table = stored > 0 ? ", " + std::to_string(stored) + " scores stored" : "";
  std::printf("service-submissions: %.0f /s (%d clients%s)\n", double(latencies.size()) / submit_time,
              client_count, table.c_str());
  std::printf("service-submit-p50: %.2f ms\n", pct(0.50));
  std::printf("service-submit-p99: %.2f ms\n", pct(0.99));
  return 0;
}
