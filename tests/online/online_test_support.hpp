// Helpers for the online tests: a temporary directory, the real leaderboard
// service as a child process, a recording host, raw sockets and a bounded pump.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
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
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "online_client.hpp"

// The build points this at the service executable.
#ifndef FLARNWICK_SCORES_BIN
#define FLARNWICK_SCORES_BIN "flarnwick-scores"
#endif

namespace online_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Owns one uniquely named directory for a test and deletes it with its contents on destruction.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "flarnwick-online-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so it needs a writable
        // buffer that ends in a null byte.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        // If no directory can be made, path_ stays empty and the destructor removes nothing.
        if (mkdtemp(buf.data())) path_ = buf.data();
    }
    ~TempDir() {
        // With an error_code, remove_all reports a filesystem failure there instead of throwing
        // out of the destructor.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

private:
    std::string path_;
};

inline std::string file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Starts the service with `args` (after the executable's name) in a child whose output goes to
// the file `log`; `in_child` runs in the child just before. The child's pid.
inline pid_t spawn_service(const std::vector<std::string>& args, const std::string& log,
                           const std::function<void()>& in_child = {}) {
    pid_t pid = fork();
    if (pid == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        if (in_child) in_child();
        std::vector<std::string> all = {FLARNWICK_SCORES_BIN};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits up to `bound` for `pid` to exit and kills it after that. Its wait status, or -1 when it
// had to be killed.
inline int reap_within(pid_t pid, std::chrono::milliseconds bound) {
    auto deadline = Clock::now() + bound;
    int st = 0;
    while (waitpid(pid, &st, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return -1;
        }
        std::this_thread::sleep_for(5ms);
    }
    return st;
}

// The real service, started on a loopback port with its own database.
class ServiceProcess {
public:
    explicit ServiceProcess(const TempDir& dir, std::string settings = "admin_token = test-admin-token-0123\n")
        : dir_(dir), settings_(std::move(settings)) {}
    // Runs in the child just before the service starts (to set limits, say).
    std::function<void()> in_child;
    ~ServiceProcess() { stop(); }

    // Starts the service; port 0 lets it pick a free one. True once it listens.
    bool start(int port = 0) {
        stop();
        std::string cfg = dir_.file("scores.cfg");
        std::ofstream(cfg) << settings_;
        std::string port_file = dir_.file("port");
        std::filesystem::remove(port_file);
        std::string log = dir_.file("service.log");
        pid_ = spawn_service({"--bind", "127.0.0.1", "--port", std::to_string(port), "--db", dir_.file("scores.db"),
                              "--config", cfg, "--port-file", port_file},
                             log, in_child);
        auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            std::ifstream f(port_file);
            int p = 0;
            if (f >> p && p > 0) {
                port_ = p;
                return true;
            }
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        reap_within(pid_, 5s);
        pid_ = -1;
    }

    // Kills the service at once, as a crash would.
    void kill_now() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string log_text() const { return file_bytes(dir_.file("service.log")); }
    int log_lines() const {
        std::string t = log_text();
        return static_cast<int>(std::count(t.begin(), t.end(), '\n'));
    }

private:
    const TempDir& dir_;
    std::string settings_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// How a run of the service that was meant to stop on its own ended.
struct ServiceExit {
    int status = -1;  // exit status; -1 when it was still running after the bound and was stopped
    std::string output;
};

// Runs the service with `args` (after the executable's name) until it exits or the bound runs out.
inline ServiceExit run_service_to_exit(const TempDir& dir, const std::vector<std::string>& args,
                                       std::chrono::milliseconds bound = 5000ms) {
    std::string log = dir.file("exit.log");
    std::filesystem::remove(log);
    int st = reap_within(spawn_service(args, log), bound);
    ServiceExit out;
    if (st != -1 && WIFEXITED(st)) out.status = WEXITSTATUS(st);
    out.output = file_bytes(log);
    return out;
}

// Runs SQL through the sqlite3 shell on the database `db`; true when every statement succeeded.
inline bool run_sql(const std::string& db, const std::string& sql) {
    std::string command = "sqlite3 -bail '" + db + "' >/dev/null 2>&1";
    FILE* shell = popen(command.c_str(), "w");
    if (!shell) return false;
    std::fwrite(sql.data(), 1, sql.size(), shell);
    return pclose(shell) == 0;
}

// The tables exactly as the first releases of the service made them.
inline constexpr const char* kFirstReleaseSchema =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE players(name TEXT PRIMARY KEY, first_login INTEGER NOT NULL,"
    " last_login INTEGER NOT NULL, logins INTEGER NOT NULL);"
    "CREATE TABLE scores(board INTEGER NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL,"
    " seq INTEGER NOT NULL, PRIMARY KEY(board, name));"
    "CREATE INDEX scores_rank ON scores(board, score DESC, seq ASC);"
    "CREATE TABLE bans(name TEXT PRIMARY KEY, since INTEGER NOT NULL);";

// Writes a database as the first releases left it: `players` players named 100000P, 100001P, ...,
// each with a score on board 800 (player k scores k * 7 % 100000).
inline bool write_first_release_database(const std::string& db, int players) {
    std::string n = std::to_string(players);
    return run_sql(db, std::string(kFirstReleaseSchema) +
                           "BEGIN;"
                           "WITH RECURSIVE k(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM k WHERE x + 1 < " + n + ")"
                           " INSERT INTO players SELECT (100000 + x) || 'P', 1700000000, 1700000000, 1 FROM k;"
                           "INSERT INTO scores SELECT 800, 'Guest_' || name, rowid * 7 % 100000 - 7, rowid FROM players;"
                           "COMMIT;");
}

// One figure of /proc/PID/io (such as "rchar", the bytes the process has read), or -1.
inline long long process_io(pid_t pid, const std::string& key) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/io");
    std::string k;
    long long v = 0;
    while (f >> k >> v)
        if (k == key + ":") return v;
    return -1;
}

// One figure of /proc/PID/status in kB (such as "VmRSS", the resident memory), or -1.
inline long long process_status_kb(pid_t pid, const std::string& key) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key + ":", 0) == 0) return std::atoll(line.c_str() + key.size() + 1);
    return -1;
}

inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Records everything the client asks of the game.
struct RecordingHost : services::OnlineHost {
    // Each list grows in call order and is never cleared here, so a test can check both the number
    // and the order of requests.
    std::vector<std::string> messages, fatals, logs, rooms, played, stopped;
    int restarts = 0;
    std::vector<std::string> resources = {"Main_room", "Highscore_room", "Explode_snd", "font_32px"};

    void show_message(const std::string& t) override { messages.push_back(t); }
    void fatal_error(const std::string& t) override { fatals.push_back(t); }
    void debug_log(const std::string& l) override { logs.push_back(l); }
    void goto_room(const std::string& r) override { rooms.push_back(r); }
    void restart_room() override { ++restarts; }
    void play_sound(const std::string& s) override { played.push_back(s); }
    void stop_sound(const std::string& s) override { stopped.push_back(s); }
    std::vector<std::string> resource_names() override { return resources; }
};

// Steps the given clients until `done` holds or the bound runs out.
inline bool pump(std::vector<services::OnlineClient*> clients, const std::function<bool()>& done,
                 std::chrono::milliseconds bound = 5000ms) {
    auto deadline = Clock::now() + bound;
    while (Clock::now() < deadline) {
        // Every client gets a step before done() is asked, so several clients can make progress
        // together on one thread. A condition that already holds still costs one round.
        for (auto* c : clients) c->step();
        if (done()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}
inline bool pump(services::OnlineClient& c, const std::function<bool()>& done,
                 std::chrono::milliseconds bound = 5000ms) {
    return pump(std::vector<services::OnlineClient*>{&c}, done, bound);
}

// A plain blocking-with-bounds socket, for speaking the protocol by hand.
class RawConn {
public:
    explicit RawConn(int fd) : fd_(fd) {}
    // `from` picks the loopback address the connection comes from (any 127.x.y.z).
    // `receive_buffer` shrinks the socket's receive buffer, for a peer that is slow to read.
    static RawConn to(int port, const char* from = nullptr, int receive_buffer = 0) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        if (from) {
            sockaddr_in src{};
            src.sin_family = AF_INET;
            inet_pton(AF_INET, from, &src.sin_addr);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
                ::close(fd);
                return RawConn(-1);
            }
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
        }
        return RawConn(fd);
    }
    RawConn(RawConn&& o) noexcept : fd_(o.fd_), buf_(std::move(o.buf_)) { o.fd_ = -1; }
    ~RawConn() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    bool at_eof() const { return eof_; }
    int fd() const { return fd_; }
    bool send_raw(const std::string& s) {
        return fd_ >= 0 && ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    }
    // The next line, or nothing on end of stream or after the bound.
    std::optional<std::string> read_line(std::chrono::milliseconds bound = 3000ms) {
        auto deadline = Clock::now() + bound;
        for (;;) {
            auto nl = buf_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return l;
            }
            if (fd_ < 0 || eof_) return std::nullopt;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0) <= 0) {
                if (left <= 0) return std::nullopt;
                continue;
            }
            char b[4096];
            ssize_t n = ::recv(fd_, b, sizeof b, 0);
            if (n <= 0) eof_ = true;
            else buf_.append(b, static_cast<std::size_t>(n));
        }
    }
    // Reads lines until one starts with `prefix`.
    std::optional<std::string> read_until(const std::string& prefix, std::chrono::milliseconds bound = 3000ms) {
        auto deadline = Clock::now() + bound;
        while (Clock::now() < deadline) {
            auto l = read_line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            if (!l) return std::nullopt;
            if (l->rfind(prefix, 0) == 0) return l;
        }
        return std::nullopt;
    }
    // True when the peer ends the stream within the bound (any lines before are dropped).
    bool closed_by_peer(std::chrono::milliseconds bound = 3000ms) {
        auto deadline = Clock::now() + bound;
        while (Clock::now() < deadline) {
            if (!read_line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())) && eof_)
                return true;
        }
        return eof_;
    }

private:
    int fd_ = -1;
    std::string buf_;
    bool eof_ = false;
};

// A listening socket on a free loopback port that plays the service by hand.
class FakeService {
public:
    FakeService() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t len = sizeof a;
        // The port was left at 0 for the system to choose, and this reads back the one it picked.
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // accept must return at once when nobody is waiting: the client is stepped on this same
        // thread and could not connect while it blocked.
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~FakeService() { ::close(fd_); }
    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Accepts one connection while stepping the client.
    std::optional<RawConn> accept(services::OnlineClient& c) {
        int got = -1;
        pump(c, [&] {
            got = ::accept(fd_, nullptr, nullptr);
            return got >= 0;
        });
        if (got < 0) return std::nullopt;
        // Some platforms let an accepted socket inherit the non-blocking flag, so it is cleared
        // here for RawConn.
        fcntl(got, F_SETFL, fcntl(got, F_GETFL) & ~O_NONBLOCK);
        return RawConn(got);
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace online_test
