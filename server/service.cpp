/*
 * Runs the score service on one thread: a poll loop accepts connections, cuts their input into
 * lines, and turns those lines into queued answers and store writes. Answers that depend on a
 * write hold an empty place in the connection's queue until the writes of the pass commit, which
 * keeps them in order and truthful. Connections are found by id and marked dead or closing while a
 * pass runs, then mostly freed at its end. Changed leaderboards are collected and pushed to
 * logged-in players at intervals.
 */
#include "service.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/uio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/random.h>

#include "sha256.hpp"

namespace scores {

namespace proto = services::proto;

namespace {

constexpr std::size_t kMaxOutBuffer = 8u << 20;  // a peer this far behind is dropped
// Shortest time between two pushes, so a burst of submissions costs one read and one message per
// changed board instead of one for each score.
constexpr auto kBoardPushInterval = std::chrono::milliseconds(100);
// How long a closing connection may linger after its last message was queued, in case the peer
// does not close its own side.
constexpr auto kCloseGrace = std::chrono::seconds(2);
// Cap on the names one player's client may have forwarded per request: the 4096th still goes to
// the admin, the 4097th is dropped.
constexpr int kMaxResourceNames = 4096;
constexpr auto kAcceptPause = std::chrono::milliseconds(250);  // rest of the listener without descriptors
// Must stay an array, not a pointer: the senders use sizeof minus one to get the 9 bytes without
// the terminating zero.
constexpr const char kBusy[] = "ERR busy\n";

// Keeps the other flags of the descriptor by reading them first; false if either call fails, with
// errno left for the caller's message.
bool set_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Constant-time comparison, so that the admin token cannot be guessed by timing.
bool same_secret(std::string_view a, std::string_view b) {
    // The length difference is recorded here because the loop pads the shorter string with zeros:
    // "ab" against "ab" plus a zero byte would otherwise compare equal. There is no early return,
    // so the work depends on the longer length and not on where the first difference lies.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

// Board entries are stored under the prefixed name, while logins, bans and players_ use the bare
// one.
std::string entry_name_of(const std::string& player) { return std::string(proto::kGuestPrefix) + player; }

// Fresh salt for a login key's hash from the system's random source; empty if there is none.
std::string random_salt() {
    std::string salt(16, '\0');
    // A short or failed read does not count; the device file is tried next. Callers must take an
    // empty result as failure and not hash with it.
    if (getrandom(salt.data(), salt.size(), 0) == static_cast<ssize_t>(salt.size())) return salt;
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    if (urandom.read(salt.data(), static_cast<std::streamsize>(salt.size()))) return salt;
    return {};
}

// The order, salt and then key, is part of what is stored: changing it would make the existing
// hashes of bound names stop matching their keys.
std::string key_hash(const std::string& salt, std::string_view key) { return sha256(salt + std::string(key)); }

}  // namespace

Service::Service(Config cfg, Store& store, Log log) : cfg_(std::move(cfg)), store_(store), log_(std::move(log)) {}

// Closes the sockets directly, without logging players out or flushing what is still queued.
Service::~Service() {
    for (auto& [id, c] : conns_)
        if (c->fd >= 0) ::close(c->fd);
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

// Binds and starts listening, or returns false with the reason in error. A socket opened before a
// later step failed stays in listen_fd_ and is closed by the destructor.
bool Service::listen(const std::string& bind_address, int port, std::string& error) {
    sockaddr_storage ss{};
    socklen_t len = 0;
    int family = AF_INET;
    // Both pointers view the same zeroed storage; the family that parses decides which one is
    // filled in and how many bytes bind gets.
    auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
    if (inet_pton(AF_INET, bind_address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        len = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, bind_address.c_str(), &v6->sin6_addr) == 1) {
        family = AF_INET6;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        len = sizeof(sockaddr_in6);
    } else {
        error = "bind address must be a numeric IPv4 or IPv6 address";
        return false;
    }
    listen_fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int one = 1;
    // Lets a restarted service bind its port again while connections of the previous run are still
    // in TIME_WAIT.
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The listener must not block: accept_all calls accept until it reports that nothing is left,
    // and a blocking call would stop the whole loop there.
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(listen_fd_, 256) != 0 ||
        !set_nonblocking(listen_fd_)) {
        error = std::string("cannot listen: ") + std::strerror(errno);
        return false;
    }
    sockaddr_storage got{};
    socklen_t got_len = sizeof got;
    // Asks for the port actually bound, since port 0 lets the system choose one; port_ then holds
    // the real number.
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&got), &got_len);
    port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&got)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&got)->sin6_port);
    return true;
}

// One pass is: poll, read and answer, accept, commit, time out, push boards, flush, enforce the
// memory limit, free the dead. The commit must come before the push and the flush, because it
// fills the reserved answers and settles which scores are stored. The stop flag is looked at once
// per pass, so a quiet service notices it within about 250 ms.
void Service::run(const volatile std::sig_atomic_t& stop) {
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> ids;
    while (!stop) {
        fds.clear();
        ids.clear();
        auto before = Clock::now();
        // Out of descriptors, the listener rests: the waiting connections stay queued meanwhile.
        bool accepting = before >= accept_paused_until_;
        // poll ignores a negative descriptor, so the listener keeps index 0 even while it rests,
        // and fds and ids stay aligned.
        fds.push_back({accepting ? listen_fd_ : -1, POLLIN, 0});
        ids.push_back(0);
        for (auto& [id, c] : conns_) {
            short ev = POLLIN;
            // Write readiness is asked for only with output waiting, as an idle socket is nearly
            // always writable and would wake the loop at once. No reserved place is still empty
            // here: finish_batch filled them in the previous pass.
            if (!c->out.empty()) ev |= POLLOUT;
            fds.push_back({c->fd, ev, 0});
            ids.push_back(id);
        }
        // With changed boards waiting, the loop wakes early so that they go out soon after the
        // push interval ends.
        int timeout = dirty_.empty() ? 250 : 20;
        // The cast cuts fractions, so one millisecond is added: with 7.6 ms of rest left the wait
        // is 8 ms, not 7, and the loop does not wake just before the pause ends.
        if (!accepting) timeout = std::min(timeout, 1 + static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                            accept_paused_until_ - before).count()));
        int n = ::poll(fds.data(), fds.size(), timeout);
        // An interrupted poll is no error: the rest of the pass still runs, and the loop condition
        // then sees a stop flag set by a signal handler.
        if (n < 0 && errno != EINTR) {
            log_(std::string("poll failed: ") + std::strerror(errno));
            break;
        }
        auto now = Clock::now();
        if (n > 0) {
            for (std::size_t i = 1; i < fds.size(); ++i) {
                // Looked up by id and checked for dead, since handling an earlier connection can
                // drop this one, for example when a message sent to it overfills its queue.
                Conn* c = find(ids[i]);
                if (!c || c->dead) continue;
                // Hang-ups and errors go through the read path as well, because recv reports them
                // and that is where the connection is marked dead.
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) read_from(*c);
                if (!c->dead && !c->out.empty() && (fds[i].revents & POLLOUT)) write_to(*c);
            }
            // Accepting comes after the reads because make_room can free a connection at once, and
            // no reference from the loop above may be in use then.
            if (accepting && (fds[0].revents & POLLIN)) accept_all();
        }
        finish_batch();
        // The handshake limit runs from the accept and cannot be stretched by sending; the idle
        // limit runs from the last whole message. Closing connections are left out, as close_by
        // already bounds them.
        for (auto& [id, c] : conns_) {
            if (c->dead || c->closing) continue;
            if (!c->greeted && now - c->accepted_at > std::chrono::seconds(cfg_.handshake_timeout_s))
                fail(*c, "handshake timeout");
            else if (now - c->last_rx > std::chrono::seconds(cfg_.idle_timeout_s))
                fail(*c, "idle");
        }
        push_dirty_boards(now);
        // Flush what this pass queued, without waiting for the next poll.
        for (auto& [id, c] : conns_) {
            if (c->dead) continue;
            if (!c->out.empty()) write_to(*c);
            if (c->closing && !c->dead) {
                // After the last message, end our side and drain theirs until they close.
                if (c->out.empty() && !c->shut_wr) {
                    ::shutdown(c->fd, SHUT_WR);
                    c->shut_wr = true;
                }
                if (now >= c->close_by) c->dead = true;
            }
        }
        // Runs after the flush, so only bytes the sockets would not take count against the limit,
        // and before the sweep, which frees what it drops.
        limit_queued_bytes();
        sweep();
    }
    log_("stopping");
}

// Null for an id whose connection is gone. Code that outlives one call, such as pending answers
// and resource requests, keeps ids and comes through here instead of holding pointers.
Service::Conn* Service::find(std::uint64_t id) {
    auto it = conns_.find(id);
    return it == conns_.end() ? nullptr : it->second.get();
}

// Takes connections until the queue is empty. Running out of descriptors or memory sets a pause,
// because the listener would stay readable and make poll return at once over and over. The
// shortage is logged once, and its end with the next successful accept.
void Service::accept_all() {
    for (;;) {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                accept_paused_until_ = Clock::now() + kAcceptPause;
                if (!accept_starved_)
                    log_(std::string("accept failed: ") + std::strerror(errno) +
                         "; new connections wait until some close");
                accept_starved_ = true;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                log_(std::string("accept failed: ") + std::strerror(errno));
            }
            return;
        }
        if (accept_starved_) {
            log_("accepting connections again");
            accept_starved_ = false;
        }
        char host[INET6_ADDRSTRLEN] = "?";
        bool local = false;
        if (ss.ss_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, host, sizeof host);
            local = (ntohl(reinterpret_cast<sockaddr_in*>(&ss)->sin_addr.s_addr) >> 24) == 127;
        } else if (ss.ss_family == AF_INET6) {
            const in6_addr& a6 = reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr;
            inet_ntop(AF_INET6, &a6, host, sizeof host);
            local = IN6_IS_ADDR_LOOPBACK(&a6) || (IN6_IS_ADDR_V4MAPPED(&a6) && a6.s6_addr[12] == 127);
        }
        std::string address = host;
        auto same_address = per_address_.find(address);
        bool address_full = same_address != per_address_.end() && same_address->second >= cfg_.connections_per_address;
        // The limit per address is tested first, so a newcomer that is refused for it does not
        // cost another connection its place through make_room.
        if (address_full || (static_cast<int>(conns_.size()) >= cfg_.max_connections && !make_room())) {
            (void)!::send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
            ::close(fd);
            continue;
        }
        int one = 1;
        // Answers are short lines, and without this the system may hold one back while it waits
        // for more data to fill a packet.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->id = next_id_++;
        c->address = address;
        c->peer = address + " #" + std::to_string(c->id);
        c->local = local;
        c->accepted_at = c->last_rx = Clock::now();
        ++per_address_[address];
        conns_[c->id] = std::move(c);
    }
}

// A full service makes room for a newcomer rather than turn it away: it drops the oldest
// connection on its way out, else the oldest that has not finished its handshake, else the
// oldest that has not logged in. Players who are logged in are never dropped for room.
bool Service::make_room() {
    // One candidate per rank; the first one met is kept, and the lower rank wins afterwards. With
    // a greeted connection #3 without a login and a silent #8, #8 goes.
    Conn* pick[3] = {nullptr, nullptr, nullptr};
    for (auto& [id, c] : conns_) {  // in order of arrival
        int rank = c->closing || c->dead ? 0 : !c->greeted ? 1 : c->player.empty() ? 2 : -1;
        if (rank >= 0 && !pick[rank]) pick[rank] = c.get();
    }
    for (Conn* c : pick) {
        if (!c) continue;
        if (!c->closing && !c->dead) (void)!::send(c->fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
        release(c->id);
        return true;
    }
    return false;
}

// Frees a connection at once and takes it out of the shared counts. The id is passed by value
// because callers read it from the object destroyed here. An address count that reaches zero is
// erased, so the map holds no entries for absent peers.
void Service::release(std::uint64_t id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    Conn& c = *it->second;
    end_session(c);
    discard_output(c);
    ::close(c.fd);
    auto count = per_address_.find(c.address);
    if (count != per_address_.end() && --count->second <= 0) per_address_.erase(count);
    conns_.erase(it);
}

void Service::read_from(Conn& c) {
    char buf[16384];
    // At most 16 reads of 16 KiB, so one busy peer gets 256 KiB per pass before the others have
    // their turn. poll reports the remainder again.
    for (int rounds = 0; rounds < 16; ++rounds) {
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            if (c.closing) continue;  // drained and dropped
            c.in.append(buf, static_cast<std::size_t>(n));
            // Only whole messages count as activity: a line that grows a byte at a time is idle.
            while (!c.closing && !c.dead) {
                auto l = c.in.next();
                if (!l) break;
                c.last_rx = Clock::now();
                handle_line(c, *l);
            }
            if (!c.closing && c.in.overflow()) fail(c, "message too long");
            // A short read means the socket was probably empty; anything later, including end of
            // file, shows up in the next poll.
            if (static_cast<std::size_t>(n) < sizeof buf) return;
        } else if (n == 0) {
            if (!c.closing) log_(c.peer + " disconnected");
            end_session(c);
            c.dead = true;
            return;
        } else {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                end_session(c);
                c.dead = true;
            }
            return;
        }
    }
}

void Service::write_to(Conn& c) {
    while (!c.out.empty()) {
        iovec iov[64];
        int n_iov = 0;
        // Stops at the first empty place: answers behind it may be ready, but sending them would
        // overtake one that waits for its commit.
        for (auto it = c.out.begin(); it != c.out.end() && *it && n_iov < 64; ++it, ++n_iov) {
            // Only the front message can be partly sent, so the offset applies to the first piece
            // alone.
            std::size_t skip = n_iov == 0 ? c.out_offset : 0;
            iov[n_iov].iov_base = const_cast<char*>((*it)->data() + skip);
            iov[n_iov].iov_len = (*it)->size() - skip;
        }
        if (n_iov == 0) return;  // the next answer waits for its commit
        msghdr mh{};
        mh.msg_iov = iov;
        mh.msg_iovlen = static_cast<std::size_t>(n_iov);
        ssize_t n = ::sendmsg(c.fd, &mh, MSG_NOSIGNAL);
        if (n > 0) {
            auto left = static_cast<std::size_t>(n);
            c.queued -= left;
            total_queued_ -= left;
            // Settles a partial write. With messages of 10 and 20 bytes, an offset of 4 and 16
            // bytes sent, the first has 6 left and is removed, and the other 10 become the new
            // offset into the second.
            while (left > 0) {
                std::size_t rest = c.out.front()->size() - c.out_offset;
                if (left < rest) {
                    c.out_offset += left;
                    break;
                }
                left -= rest;
                c.out.pop_front();
                c.out_offset = 0;
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            end_session(c);
            c.dead = true;
            return;
        }
    }
}

void Service::send(Conn& c, std::string msg) { send(c, std::make_shared<const std::string>(std::move(msg))); }

// Queues a shared message without copying its text, so a board goes to many players as one string.
// The counters still charge its full size to each recipient. Nothing is queued once closing is
// set, so a last message must be sent before that. The call may drop the connection, but does not
// free it.
void Service::send(Conn& c, const Chunk& msg) {
    if (c.dead || c.closing) return;
    if (c.queued + msg->size() > kMaxOutBuffer) return drop(c, "not reading its messages");
    c.out.push_back(msg);
    c.queued += msg->size();
    total_queued_ += msg->size();
}

// Queues the answer to a write whose outcome is not known yet. The null entry marks its place, so
// later answers line up behind it. The address of that entry must stay valid until finish_batch,
// which works because write_to does not remove null entries, and a queue is cleared only when its
// connection is being dropped or freed. login is the name to take back if the commit fails, empty
// for other requests.
void Service::defer(Conn& c, std::string ok, std::string failed, const std::string& login) {
    if (c.dead || c.closing) return;
    if (!store_.in_batch()) return send(c, std::move(ok));  // nothing written waits to commit
    c.out.push_back(nullptr);
    pending_.push_back({c.id, &c.out.back(), std::make_shared<const std::string>(std::move(ok)),
                        std::make_shared<const std::string>(std::move(failed)), store_.batch(), login});
}

// Commits the writes of this pass in one transaction, then lets their answers go: each one
// as it was meant when its batch committed, as a failure when it did not.
void Service::finish_batch() {
    if (!store_.commit_batch()) storage_failure("committing");
    bool lost = false;
    for (Pending& p : pending_) {
        // Each answer remembers the batch it was written in, so it counts as stored only if that
        // batch is the one the store reports as committed.
        bool ok = p.batch == store_.committed();
        lost = lost || !ok;
        Conn* c = find(p.conn);
        if (!c || c->dead) continue;  // its queue is gone
        // Takes back a login whose record was lost, but only while the connection still holds that
        // name; a later line of the same pass may have logged it out or given the name to another
        // connection.
        if (!ok && !p.login.empty() && c->player == p.login) {
            players_.erase(c->player);
            c->player.clear();
        }
        *p.slot = ok ? p.ok : p.failed;
        // Counted here and not in defer, since the size depends on which of the two texts is used.
        // write_to subtracts the same bytes later.
        c->queued += (*p.slot)->size();
        total_queued_ += (*p.slot)->size();
    }
    pending_.clear();
    if (lost) {
        // Boards read during a lost batch may show scores that were never stored.
        for (const auto& [board, msg] : board_cache_) dirty_.insert(board);
        board_cache_.clear();
    }
}

// Both counters must drop with the queue, or total_queued_ would keep bytes that no longer exist
// and limit_queued_bytes would drop other connections for them.
void Service::discard_output(Conn& c) {
    total_queued_ -= c.queued;
    c.queued = 0;
    c.out.clear();
    c.out_offset = 0;
}

// Memory for waiting messages is bounded across all connections: past the limit, the
// connections furthest behind are dropped first.
void Service::limit_queued_bytes() {
    // The setting is in units of 1048576 bytes, so 64 allows 67108864.
    const std::size_t limit = static_cast<std::size_t>(cfg_.max_queued_mb) << 20;
    if (total_queued_ <= limit) return;
    std::vector<Conn*> behind;
    for (auto& [id, c] : conns_)
        if (c->queued > 0) behind.push_back(c.get());
    std::sort(behind.begin(), behind.end(), [](Conn* a, Conn* b) { return a->queued > b->queued; });
    for (Conn* c : behind) {
        if (total_queued_ <= limit) break;
        drop(*c, "furthest behind while messages waiting passed max_queued_mb");
    }
}

// Drops a connection that is too far behind: what waits for it is freed at once, and it is
// closed at the end of the pass without a goodbye.
void Service::drop(Conn& c, const std::string& why) {
    log_(c.peer + " dropped: " + why);
    // Goes before the flag that leads to the sweep, but the order of these steps is free: ending a
    // session twice does nothing the second time.
    end_session(c);
    discard_output(c);
    c.dead = true;
}

// Closes with a reason the peer can read. The message is queued first because send ignores a
// closing connection; run then flushes it, ends the sending side and waits for the peer or for
// close_by.
void Service::fail(Conn& c, const std::string& reason) {
    if (c.closing || c.dead) return;
    log_(c.peer + " closed: " + reason);
    send(c, proto::line({"ERR", reason}));
    end_session(c);
    c.closing = true;
    c.close_by = Clock::now() + kCloseGrace;
}

// Forgets the login but keeps the connection, which may log in again. Does nothing without a
// login, so the closing paths can call it freely.
void Service::end_session(Conn& c) {
    if (c.player.empty()) return;
    players_.erase(c.player);
    log_(c.peer + " logged out " + c.player);
    c.player.clear();
}

void Service::sweep() {
    // Ids are collected first because release erases from conns_, which would invalidate the loop
    // over it.
    std::vector<std::uint64_t> dead;
    for (auto& [id, c] : conns_)
        if (c->dead) dead.push_back(id);
    for (std::uint64_t id : dead) release(id);
}

void Service::storage_failure(const std::string& during) {
    log_("storage failure " + during + ": " + store_.last_error());
}

// Builds the whole board as one message, or returns the cached one. Two entries give four lines:
// BOARD with the count 2, two ENTRY lines and BOARD_END. A failed read returns null and is not
// cached, so the next call tries again.
Service::Chunk Service::board_message(int board) {
    auto it = board_cache_.find(board);
    if (it != board_cache_.end()) return it->second;
    std::vector<Entry> entries;
    if (!store_.top(board, cfg_.board_size, entries)) {
        storage_failure("reading board " + std::to_string(board));
        return nullptr;
    }
    std::string b = std::to_string(board);
    std::string msg = proto::line({"BOARD", b, std::to_string(entries.size())});
    for (const auto& e : entries) msg += proto::line({"ENTRY", e.name, std::to_string(e.score)});
    msg += proto::line({"BOARD_END", b});
    return board_cache_[board] = std::make_shared<const std::string>(std::move(msg));
}

void Service::push_dirty_boards(Clock::time_point now) {
    // Boards changed within the interval stay in dirty_ for a later pass, and several changes to
    // one board merge into a single push.
    if (dirty_.empty() || now - last_push_ < kBoardPushInterval) return;
    last_push_ = now;
    for (int board : dirty_) {
        // The cached copy predates the change, so it must go before board_message is called, or
        // the old board would be sent again.
        board_cache_.erase(board);
        // A board that cannot be read is not pushed: the clients keep their last whole copy.
        Chunk msg = board_message(board);
        if (!msg) continue;
        for (auto& [id, c] : conns_)
            if (!c->player.empty()) send(*c, msg);
    }
    dirty_.clear();
}

// Resolves an admin target: "*" is everyone logged in, a name gives one connection or none. An
// unknown name is no error and is reported as a count of 0.
std::vector<Service::Conn*> Service::targets(std::string_view who) {
    std::vector<Conn*> out;
    if (who == "*") {
        for (auto& [id, c] : conns_)
            if (!c->player.empty() && !c->dead && !c->closing) out.push_back(c.get());
    } else if (auto it = players_.find(std::string(who)); it != players_.end()) {
        if (Conn* c = find(it->second)) out.push_back(c);
    }
    return out;
}

// A name is created when it logs in for the first time; each peer address may create only so
// many a minute, since every name adds rows that stay.
bool Service::new_name_allowed(const std::string& address, Clock::time_point now) {
    // Expired windows are cleared only once the map has grown past 4096 addresses, which spares
    // the scan on ordinary logins.
    if (new_names_.size() > 4096) {
        for (auto it = new_names_.begin(); it != new_names_.end();)
            it = now - it->second.start >= std::chrono::minutes(1) ? new_names_.erase(it) : std::next(it);
    }
    NameWindow& w = new_names_[address];
    if (now - w.start >= std::chrono::minutes(1)) w = {now, 0};
    // Only asks; login raises the count after the store took the new name, so refused attempts do
    // not use up the allowance. With a limit of 5, the sixth new name within the window is
    // refused.
    return w.count < cfg_.new_names_per_minute;
}

// The checks run in the documented order: 6, 11, 7, 1 and 3 (the key), 5, 4, 13.
void Service::login(Conn& c, std::string_view name_view, std::string_view key) {
    auto answer = [&](int code) { send(c, proto::line({"LOGIN", std::to_string(code)})); };
    // Nothing is changed before the checks below have passed, so each refusal leaves the
    // connection and the store as they were and the client may try again.
    if (!c.player.empty()) return answer(proto::kLoginAlreadyLoggedIn);
    if (!proto::is_login_name(name_view)) return answer(proto::kLoginInvalidName);
    std::string name(name_view);
    if (cfg_.banned.count(name)) return answer(proto::kLoginBanned);
    auto banned = store_.is_banned(name);
    if (!banned) {
        storage_failure("looking up a ban for " + c.peer);
        return answer(proto::kLoginCouldNotConnect);
    }
    if (*banned) return answer(proto::kLoginBanned);
    auto record = store_.player(name);
    if (!record) {
        storage_failure("looking up the player of " + c.peer);
        return answer(proto::kLoginCouldNotConnect);
    }
    // A bound name belongs to whoever holds its key; the key itself is never logged or stored.
    if (record->bound()) {
        if (key.empty()) return answer(proto::kLoginKeyRequired);
        if (!same_secret(key_hash(record->key_salt, key), record->key_hash)) return answer(proto::kLoginWrongKey);
    }
    auto elsewhere = players_.find(name);
    Conn* older = elsewhere != players_.end() ? find(elsewhere->second) : nullptr;
    // The holder of a bound name's key takes it over from an older login, so nobody can squat it.
    if (elsewhere != players_.end() && !record->bound()) return answer(proto::kLoginNameInUse);
    // A takeover keeps the number of players the same, so the limit applies only when no older
    // login gives up its place.
    if (!older && static_cast<int>(players_.size()) >= cfg_.player_limit) return answer(proto::kLoginPlayerLimit);
    auto now = Clock::now();
    if (!record->exists && !new_name_allowed(c.address, now)) {
        log_(c.peer + " refused a new name: new_names_per_minute reached");
        return answer(proto::kLoginPlayerLimit);
    }
    // Both stay empty unless an unbound name logs in with a key; that login is the one that passes
    // a new salt and hash to the store.
    std::string salt, hash;
    if (!record->bound() && !key.empty()) {
        salt = random_salt();
        if (salt.empty()) {
            log_("no random source for a login key's salt");
            return answer(proto::kLoginCouldNotConnect);
        }
        hash = key_hash(salt, key);
    }
    // The boards come first, so that the client knows them when it reports success;
    // a board that cannot be read fails the login rather than showing a short one.
    std::vector<Chunk> boards;
    for (int board : cfg_.leaderboards) {
        boards.push_back(board_message(board));
        if (!boards.back()) return answer(proto::kLoginCouldNotConnect);
    }
    // Comes after the boards are read, so a board that cannot be read leaves no login record
    // behind.
    if (!store_.record_login(name, salt, hash)) {
        storage_failure("logging in " + c.peer);
        return answer(proto::kLoginCouldNotConnect);
    }
    if (!record->exists) ++new_names_[c.address].count;
    if (older) {
        log_(older->peer + " logged out " + name + ": logged in with its key on " + c.peer);
        // Cleared by hand instead of through end_session, which would erase the players_ entry
        // that is about to be pointed at the new connection.
        older->player.clear();
        send(*older, proto::line({"LOGGED_OUT", std::to_string(proto::kLoginNameInUse)}));
    }
    // Taken now, so that a second login of the name in the same pass gets 5; this replaces
    // the older login's entry, or a stale one whose connection is gone.
    c.player = name;
    players_[name] = c.id;
    log_(c.peer + " logged in " + name);
    // Boards and the success line travel as one deferred answer, so if the commit fails the client
    // gets the failure line alone and no boards.
    std::string welcome;
    for (const Chunk& b : boards) welcome += *b;
    welcome += proto::line({"LOGIN", std::to_string(proto::kLoginOk)});
    defer(c, std::move(welcome), proto::line({"LOGIN", std::to_string(proto::kLoginCouldNotConnect)}), name);
}

void Service::handle_line(Conn& c, const std::string& text) {
    auto toks = proto::split(text);
    if (!toks) return fail(c, "malformed");
    const auto& t = *toks;
    // Relies on split giving at least one token whenever it succeeds.
    const std::string_view verb = t[0];
    // The first line must be HELLO with the game id, a client version of at least 1 and the exact
    // protocol number; anything else closes the connection, so the commands below can count on a
    // finished handshake.
    if (!c.greeted) {
        if (verb != "HELLO" || t.size() != 4) return fail(c, "expected HELLO");
        auto version = proto::parse_int(t[2]);
        auto protocol = proto::parse_int(t[3]);
        if (t[1] != proto::kGameId) return fail(c, "unknown game");
        if (!version || *version < 1) return fail(c, "malformed");
        if (!protocol || *protocol != proto::kProtocolVersion) return fail(c, "unsupported protocol");
        c.greeted = true;
        return send(c, proto::line({"WELCOME", std::to_string(proto::kProtocolVersion)}));
    }
    if (verb == "PING" && t.size() == 2 && proto::is_token(t[1], 32)) {
        send(c, proto::line({"PONG", t[1]}));
    } else if (verb == "LOGIN" && (t.size() == 2 || (t.size() == 3 && proto::is_login_key(t[2])))) {
        login(c, t[1], t.size() == 3 ? t[2] : std::string_view());
    } else if (verb == "LOGOUT" && t.size() == 1) {
        end_session(c);
        send(c, proto::line({"LOGGED_OUT", "0"}));
    } else if (verb == "SUBMIT" && t.size() == 3) {
        auto board = proto::parse_int(t[1]);
        auto score = proto::parse_int(t[2]);
        // The upper bound on the board is the largest 32-bit int, which makes the casts below
        // lossless. Values out of range close the connection, while a valid number that is not a
        // configured board only gets an error answer.
        if (!board || !score || *board < 0 || *board > 2147483647 || *score < 0 || *score > proto::kMaxScore)
            return fail(c, "malformed");
        std::string b = std::to_string(*board);
        if (c.player.empty()) return send(c, proto::line({"SUBMIT_ERR", b, "not_logged_in"}));
        if (!cfg_.leaderboards.count(static_cast<int>(*board))) return send(c, proto::line({"SUBMIT_ERR", b, "undefined"}));
        std::int64_t best = 0;
        bool changed = false;
        // The entry is always the connection's own player: there is no way to name another.
        if (!store_.submit(static_cast<int>(*board), entry_name_of(c.player), *score, best, changed)) {
            storage_failure("on a submission from " + c.peer);
            return send(c, proto::line({"SUBMIT_ERR", b, "storage"}));
        }
        // Marked before the commit, but pushed after it, since run calls finish_batch first.
        if (changed) dirty_.insert(static_cast<int>(*board));
        defer(c, proto::line({"SUBMIT_OK", b, std::to_string(best)}), proto::line({"SUBMIT_ERR", b, "storage"}));
    } else if (verb == "RES" && t.size() == 2 && proto::is_resource_name(t[1])) {
        // resources_for holds the id of the asking admin's connection, 0 when nothing was asked.
        // If that admin has left, find gives null and the names are discarded.
        if (!c.resources_for || c.player.empty()) return;  // not asked, or asked too long ago
        if (++c.resources_sent > kMaxResourceNames) return;
        if (Conn* admin = find(c.resources_for)) send(*admin, proto::line({"RES", c.player, t[1]}));
    } else if (verb == "RES_END" && t.size() == 1) {
        if (!c.resources_for) return;
        if (Conn* admin = find(c.resources_for); admin && !c.player.empty())
            send(*admin, proto::line({"RES_END", c.player}));
        c.resources_for = 0;
        c.resources_sent = 0;
    } else if (verb == "ERR") {
        // Closes without an answer, unlike fail, so that an error report is not met with another
        // one.
        log_(c.peer + " reported an error; closing");
        end_session(c);
        c.closing = true;
        c.close_by = Clock::now() + kCloseGrace;
    } else if (verb == "ADMIN" && t.size() >= 3) {
        handle_admin(c, t);
    } else {
        fail(c, "malformed");
    }
}

void Service::handle_admin(Conn& c, const std::vector<std::string_view>& t) {
    // A disabled interface is answered and the connection stays open; a remote peer or a wrong
    // token closes it. handle_line has made sure that the token and the command are present.
    if (cfg_.admin_token.empty()) return send(c, proto::line({"ADMIN_ERR", "disabled"}));
    // The protocol is plain TCP, so the token must not cross a network: admin
    // commands are taken only from this machine.
    if (!c.local) return fail(c, "admin only from this machine");
    if (!same_secret(t[1], cfg_.admin_token)) return fail(c, "denied");
    const std::string_view cmd = t[2];
    // The number returned is how many players the command was queued for, not how many carried it
    // out.
    auto ok = [&](std::size_t n) { send(c, proto::line({"ADMIN_OK", std::to_string(n)})); };
    auto to_targets = [&](std::string_view who, const std::string& msg) {
        auto list = targets(who);
        for (Conn* p : list) send(*p, msg);
        return list.size();
    };
    // The size is tested first because t[3] may not exist; the commands below still check their
    // own exact length.
    bool target_ok = t.size() >= 4 && (t[3] == "*" || proto::is_login_name(t[3]));
    if (cmd == "ROOM" && t.size() == 5 && target_ok && proto::is_resource_name(t[4])) {
        log_(c.peer + " admin: room change to " + std::string(t[4]));
        ok(to_targets(t[3], proto::line({"CMD", "ROOM", t[4]})));
    } else if (cmd == "RESTART" && t.size() == 4 && target_ok) {
        log_(c.peer + " admin: room restart");
        ok(to_targets(t[3], proto::line({"CMD", "RESTART"})));
    } else if ((cmd == "PLAY" || cmd == "STOP") && t.size() == 5 && target_ok && proto::is_resource_name(t[4])) {
        log_(c.peer + " admin: sound " + std::string(cmd) + " " + std::string(t[4]));
        ok(to_targets(t[3], proto::line({"CMD", cmd, t[4]})));
    } else if (cmd == "RESOURCES" && t.size() == 4 && target_ok) {
        auto list = targets(t[3]);
        for (Conn* p : list) {
            // A newer request replaces an older one, so names still arriving go to whoever asked
            // last. They come back later as RES lines, after the ADMIN_OK with the count of
            // players asked.
            p->resources_for = c.id;
            p->resources_sent = 0;
            send(*p, proto::line({"CMD", "RESOURCES"}));
        }
        log_(c.peer + " admin: resource names asked");
        ok(list.size());
    } else if ((cmd == "BAN" || cmd == "UNBAN") && t.size() == 4 && proto::is_login_name(t[3])) {
        std::string name(t[3]);
        bool ban = cmd == "BAN";
        if (!store_.set_banned(name, ban)) {
            storage_failure("storing a ban");
            return send(c, proto::line({"ADMIN_ERR", "storage"}));
        }
        // login consults the configured bans as well as the stored ones, so lifting a ban has to
        // remove the name from both.
        if (!ban) cfg_.banned.erase(name);
        std::size_t kicked = 0;
        if (ban) {
            // targets returns its own list, so ending sessions here may change players_ while the
            // loop runs.
            for (Conn* p : targets(name)) {
                end_session(*p);
                send(*p, proto::line({"LOGGED_OUT", std::to_string(proto::kLoginBanned)}));
                ++kicked;
            }
        }
        log_(c.peer + " admin: " + (ban ? "banned " : "unbanned ") + name);
        // Deferred like other answers to writes: the admin hears ADMIN_OK only once the ban is
        // committed, and the storage error otherwise.
        defer(c, proto::line({"ADMIN_OK", std::to_string(kicked)}), proto::line({"ADMIN_ERR", "storage"}));
    } else {
        send(c, proto::line({"ADMIN_ERR", "malformed"}));
    }
}

}  // namespace scores
