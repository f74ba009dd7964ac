// The leaderboard service: one poll(2) event loop over a listening socket and
// its client connections.
#pragma once

#include <chrono>
#include <csignal>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config.hpp"
#include "protocol/scores_protocol.hpp"
#include "store.hpp"

namespace scores {

class Service {
public:
    using Clock = std::chrono::steady_clock;
    using Log = std::function<void(const std::string&)>;

    Service(Config cfg, Store& store, Log log);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Binds and listens; `port` 0 picks a free port (see bound_port()).
    bool listen(const std::string& bind_address, int port, std::string& error);
    int bound_port() const { return port_; }

    // Runs until `stop` becomes non-zero.
    void run(const volatile std::sig_atomic_t& stop);

private:
    // A message queued for a connection. Board pushes are encoded once and shared by every
    // connection that queues them.
    using Chunk = std::shared_ptr<const std::string>;

    struct Conn {
        int fd = -1;
        std::uint64_t id = 0;
        std::string peer;        // address and connection number, for the log
        std::string address;     // peer address alone, for the per-address limit
        services::proto::LineFramer in;
        std::deque<Chunk> out;   // waiting to be written, in order
        std::size_t out_offset = 0;  // bytes of the first chunk already written
        std::size_t queued = 0;      // bytes waiting, all chunks
        bool greeted = false;
        bool local = false;      // peer on this machine (loopback)
        bool closing = false;    // no more input handled; flush, then close
        bool shut_wr = false;
        bool dead = false;       // closed at the end of the loop pass
        Clock::time_point close_by{};
        Clock::time_point accepted_at{};
        Clock::time_point last_rx{};  // last whole message
        std::string player;      // login name while logged in
        std::uint64_t resources_for = 0;  // admin connection awaiting our resource names
        int resources_sent = 0;
    };

    void accept_all();
    void read_from(Conn& c);
    void write_to(Conn& c);
    void handle_line(Conn& c, const std::string& text);
    void handle_admin(Conn& c, const std::vector<std::string_view>& t);
    void login(Conn& c, std::string_view name, std::string_view key);
    bool new_name_allowed(const std::string& address, Clock::time_point now);
    void end_session(Conn& c);
    void fail(Conn& c, const std::string& reason);
    void send(Conn& c, std::string msg);
    void send(Conn& c, const Chunk& msg);
    void discard_output(Conn& c);
    void drop(Conn& c, const std::string& why);
    void defer(Conn& c, std::string ok, std::string failed, const std::string& login = {});
    void finish_batch();
    void limit_queued_bytes();
    bool make_room();
    void release(std::uint64_t id);
    void sweep();
    void push_dirty_boards(Clock::time_point now);
    // The board's whole message, or nullptr when the database could not be read.
    Chunk board_message(int board);
    void storage_failure(const std::string& during);
    std::vector<Conn*> targets(std::string_view who);
    Conn* find(std::uint64_t id);

    Config cfg_;
    Store& store_;
    Log log_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Conn>> conns_;
    std::unordered_map<std::string, std::uint64_t> players_;
    std::unordered_map<std::string, int> per_address_;  // open connections per peer address
    struct NameWindow {
        Clock::time_point start{};
        int count = 0;
    };
    std::unordered_map<std::string, NameWindow> new_names_;  // names created per peer address, this minute
    Clock::time_point accept_paused_until_{};
    bool accept_starved_ = false;  // accept ran out of descriptors, logged once
    std::set<int> dirty_;
    std::map<int, Chunk> board_cache_;
    std::size_t total_queued_ = 0;  // bytes waiting across all connections

    // An answer that waits for the batch of database writes it depends on. Its place in the
    // connection's queue is held by an empty chunk, so that later messages keep their order.
    struct Pending {
        std::uint64_t conn = 0;
        Chunk* slot = nullptr;
        Chunk ok, failed;
        std::uint64_t batch = 0;
        std::string login;  // a login to undo when the batch fails
    };
    std::vector<Pending> pending_;
    Clock::time_point last_push_{};
};

}  // namespace scores
