/*
 * Talks to the leaderboard service over one non-blocking TCP connection, in lines of text, driven
 * by the game calling step(). net_ goes from Idle through Resolving (for host names), Connecting
 * and Handshaking to Ready; lost() returns it to Idle from any of them and sets the time of the
 * next attempt. Received bytes go from take_in() into in_, and dispatch() hands whole lines to
 * handle(), while outgoing lines gather in out_ until flush() sends them. A connection found
 * broken is first marked with peer_closed_ and closed later by dispatch(), so lines that arrived
 * before the end are still handled.
 */
#include "online_client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace services {

namespace {

// Limit on bytes waiting in out_, 1 MiB; see queue().
constexpr std::size_t kMaxUnsent = 1u << 20;
constexpr int kMaxResourceNames = 4096;
constexpr const char* kNoBoardText = "Highscore list does not exist.";

// Copies the raw socket addresses so that the caller can free the list at once. Families other
// than IPv4 and IPv6 are left out, so the result can be empty even after a successful look-up.
std::vector<std::vector<unsigned char>> addresses_of(addrinfo* list) {
    std::vector<std::vector<unsigned char>> out;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
        auto* p = reinterpret_cast<unsigned char*>(a->ai_addr);
        out.emplace_back(p, p + a->ai_addrlen);
    }
    return out;
}

// 253 characters is the longest a DNS name can be in text. The colon is allowed for IPv6
// addresses, whose brackets set_address() has already removed.
bool host_chars_ok(const std::string& h) {
    if (h.empty() || h.size() > 253) return false;
    for (char c : h)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_' || c == ':'))
            return false;
    return true;
}

}  // namespace

// Shared by the client and the look-up thread, with `m` guarding the other fields. Each side holds
// a shared_ptr, so the client can drop its own, or be destroyed, while the thread is still
// running.
struct OnlineClient::Resolve {
    std::mutex m;
    bool done = false;
    std::vector<std::vector<unsigned char>> addrs;
    std::string error;
};

OnlineClient::OnlineClient(std::string address) {
    if (!set_address(address)) set_address("127.0.0.1:25500");
}

OnlineClient::~OnlineClient() { drop_socket(); }

// Takes "host", "host:port", "[v6]" and "[v6]:port". "[::1]:4000" gives host "::1" and port 4000;
// a bare "::1" has more than one colon, so it is read as a host with the default port. host_ and
// port_ change only once the whole text has passed, so a refused address leaves the old one in
// place. A running connection is not touched; the new address serves the next attempt.
bool OnlineClient::set_address(const std::string& address) {
    std::string h = address;
    int p = proto::kDefaultPort;
    std::string port_text;
    if (!h.empty() && h[0] == '[') {
        auto close = h.find(']');
        if (close == std::string::npos) return false;
        std::string rest = h.substr(close + 1);
        h = h.substr(1, close - 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            port_text = rest.substr(1);
            if (port_text.empty()) return false;
        }
    } else if (std::count(h.begin(), h.end(), ':') == 1) {
        auto colon = h.find(':');
        port_text = h.substr(colon + 1);
        h = h.substr(0, colon);
        if (port_text.empty()) return false;
    }
    if (!port_text.empty()) {
        auto n = proto::parse_int(port_text);
        if (!n || *n < 1 || *n > 65535) return false;
        p = static_cast<int>(*n);
    }
    if (!host_chars_ok(h)) return false;
    host_ = h;
    port_ = p;
    return true;
}

void OnlineClient::log(const std::string& text) {
    if (host_obj_) host_obj_->debug_log("online: " + text);
}

void OnlineClient::warn(const std::string& text) {
    if (host_obj_) host_obj_->warning("online: " + text);
}

// Shows the message only if its bit is set in notice_mask_.
void OnlineClient::notice(int bit, const std::string& text) {
    if ((notice_mask_ & bit) && host_obj_) host_obj_->show_message(text);
}

// The host is kept as a plain pointer and must outlive its use here.
void OnlineClient::initialise(bool host_is_persistent, OnlineHost& host) {
    host_obj_ = &host;
    if (!host_is_persistent) {
        host.fatal_error("The online host object must be persistent.");
        return;
    }
    initialised_ = true;
}

// The last two arguments are ignored, and a version below 1 counts as 1. Setting set_up_ is what
// lets step() drive the connection; before that it only delivers local answers.
void OnlineClient::setup_and_connect(int simple_mode, int game_version, int, int) {
    if (simple_mode != 1) log("only simple mode is supported; using it");
    game_version_ = game_version >= 1 ? game_version : 1;
    set_up_ = true;
    if (net_ == Net::Idle) start_connect();
}

void OnlineClient::start_connect() {
    net_ = Net::Idle;
    addrs_.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With AI_NUMERICHOST getaddrinfo() only parses the text and asks no name server, so this
    // first try cannot hold up the frame. A host name fails here and goes on to the thread below.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    std::string service = std::to_string(port_);
    addrinfo* res = nullptr;
    if (getaddrinfo(host_.c_str(), service.c_str(), &hints, &res) == 0) {
        auto list = addresses_of(res);
        freeaddrinfo(res);
        begin_tcp(list);
        return;
    }
    // A host name: look it up on a helper thread so that no frame waits for it.
    auto state = std::make_shared<Resolve>();
    resolve_ = state;
    net_ = Net::Resolving;
    std::string host = host_;
    // The thread works on copies and the shared state and does not touch the client, which may be
    // gone by the time the look-up ends. The lock is taken after the slow call, so step() does not
    // wait for the look-up when it checks `done`.
    std::thread([state, host, service] {
        addrinfo h{};
        h.ai_family = AF_UNSPEC;
        h.ai_socktype = SOCK_STREAM;
        h.ai_flags = AI_NUMERICSERV;
        addrinfo* r = nullptr;
        int rc = getaddrinfo(host.c_str(), service.c_str(), &h, &r);
        std::lock_guard<std::mutex> lock(state->m);
        if (rc == 0) {
            state->addrs = addresses_of(r);
            freeaddrinfo(r);
        } else {
            state->error = gai_strerror(rc);
        }
        state->done = true;
    }).detach();
}

void OnlineClient::begin_tcp(const std::vector<std::vector<unsigned char>>& addrs) {
    addrs_ = addrs;
    if (!try_next_address()) lost("could not connect to " + host_ + ":" + std::to_string(port_));
}

// Starts a connection to the next address that accepts one and returns true, or false when none is
// left. Addresses are removed as they are tried, so calling again after a failure moves on to the
// next.
bool OnlineClient::try_next_address() {
    while (!addrs_.empty()) {
        std::vector<unsigned char> a = std::move(addrs_.front());
        addrs_.erase(addrs_.begin());
        auto* sa = reinterpret_cast<const sockaddr*>(a.data());
        int fd = ::socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        int one = 1;
        // Sends short lines at once instead of holding them back to fill a packet.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int rc = ::connect(fd, sa, static_cast<socklen_t>(a.size()));
        // On a non-blocking socket EINPROGRESS is the normal case, and step() watches for the
        // outcome. The deadline starts afresh for each address.
        if (rc == 0 || errno == EINPROGRESS) {
            fd_ = fd;
            net_ = Net::Connecting;
            connect_deadline_ = Clock::now() + kConnectTimeout;
            if (rc == 0) finish_connect();
            return true;
        }
        ::close(fd);
    }
    return false;
}

// peer_closed_ has to be cleared before HELLO is queued, because queue() drops messages while it
// is set. last_rx_ is set although nothing has arrived yet: the handshake timeout in step() counts
// from it.
void OnlineClient::finish_connect() {
    net_ = Net::Handshaking;
    last_rx_ = Clock::now();
    in_.clear();
    out_.clear();
    peer_closed_ = false;
    queue(proto::line({"HELLO", proto::kGameId, std::to_string(game_version_), std::to_string(proto::kProtocolVersion)}));
    flush();
}

void OnlineClient::drop_socket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// The boards go with the login, including one only partly received, so the entry getters report
// nothing until new boards arrive.
void OnlineClient::end_session() {
    logged_in_ = false;
    boards_.clear();
    incoming_board_ = -1;
    incoming_.clear();
}

void OnlineClient::lost(const std::string& why) {
    // Noted before end_session() clears the flag, so that only a player who was logged in gets the
    // message.
    bool was_logged_in = logged_in_ && net_ == Net::Ready;
    // `why` may be a reference to close_reason_, as in dispatch(), so it has to be logged before
    // close_reason_ is cleared below.
    if (net_ != Net::Idle || fd_ >= 0) log(why);
    drop_socket();
    end_session();
    // The completion routine is not called for a login that was still waiting.
    login_outstanding_ = false;
    net_ = Net::Idle;
    resolve_.reset();
    addrs_.clear();
    in_.clear();
    out_.clear();
    pings_.clear();
    peer_closed_ = false;
    close_reason_.clear();
    next_attempt_ = Clock::now() + reconnect_interval_;
    if (was_logged_in) notice(kNoticeConnectionLost, "Connection to the highscore server lost");
}

// Messages are dropped without a connection. Beyond the limit the connection is only marked as
// closed, since the caller may be in the middle of handling a line; dispatch() does the closing.
void OnlineClient::queue(std::string msg) {
    if (fd_ < 0 || peer_closed_) return;
    if (out_.size() + msg.size() > kMaxUnsent) {
        peer_closed_ = true;
        close_reason_ = "the service does not take our messages; connection closed";
        return;
    }
    out_ += msg;
}

void OnlineClient::flush() {
    while (fd_ >= 0 && !peer_closed_ && !out_.empty() && net_ != Net::Connecting) {
        // The kernel may take only part of the data, so just the bytes sent are removed; when it
        // takes none, the rest stays for a later flush. MSG_NOSIGNAL makes a closed peer an error
        // here instead of a SIGPIPE that would end the game.
        ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            out_.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            peer_closed_ = true;
            close_reason_ = "connection to the service lost";
            return;
        }
    }
}

void OnlineClient::take_in() {
    if (fd_ < 0 || peer_closed_ || (net_ != Net::Handshaking && net_ != Net::Ready)) return;
    char buf[16384];
    // What is not taken in stays with the kernel (and the service) until later steps.
    while (in_.buffered() < kMaxBufferedIn) {
        // The size asked for is at least 1 because of the loop's condition. That matters, as a
        // request for 0 bytes would return 0 and look like the service closing.
        ssize_t n = ::recv(fd_, buf, std::min(sizeof buf, kMaxBufferedIn - in_.buffered()), 0);
        if (n > 0) {
            in_.append(buf, static_cast<std::size_t>(n));
            taken_.bytes += static_cast<std::size_t>(n);
            last_rx_ = Clock::now();
            if (in_.overflow()) return;
        } else if (n == 0) {
            peer_closed_ = true;
            close_reason_ = "the service closed the connection";
            return;
        } else if (errno == EINTR) {
            continue;
        } else {
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                peer_closed_ = true;
                close_reason_ = std::string("connection to the service lost: ") + std::strerror(errno);
            }
            return;
        }
    }
}

// Only moves bytes into the buffer; the lines wait for step(), so no game action starts from here.
void OnlineClient::network_event() { take_in(); }

// Handles the lines buffered so far, up to the step's share. The socket is looked at before each
// line, since handling one can close the connection or, through a completion routine, start
// another.
void OnlineClient::dispatch() {
    if (net_ != Net::Handshaking && net_ != Net::Ready) return;
    int fd_before = fd_;
    while (fd_ == fd_before && fd_ >= 0) {
        // Lines beyond the step's share wait for the next step, and so does the end of the
        // connection behind them.
        if (taken_.lines >= kMaxLinesPerStep) return;
        auto l = in_.next();
        if (!l) break;
        ++taken_.lines;
        handle(*l);
    }
    if (fd_ != fd_before || fd_ < 0) return;  // handled lines closed the connection
    if (in_.overflow()) {
        static const char err[] = "ERR message too long\n";
        (void)!::send(fd_, err, sizeof err - 1, MSG_NOSIGNAL);
        lost("message from the service too long; connection closed");
        return;
    }
    if (peer_closed_) lost(close_reason_);
}

// One turn of the client: move the connection forward, read, handle lines, check the timeouts,
// ping, send, then deliver local answers. Sending comes after handling so that replies queued by
// handle() leave in the same step.
void OnlineClient::step() {
    if (!set_up_) {
        // Answers made locally still arrive through the step.
        auto answers = std::move(local_answers_);
        local_answers_.clear();
        for (int a : answers)
            if (completion_) completion_(a);
        return;
    }
    auto now = Clock::now();
    switch (net_) {
        case Net::Idle:
            if (now >= next_attempt_) start_connect();
            break;
        case Net::Resolving: {
            // This copy keeps the mutex alive while the lock is held, although resolve_ is reset
            // inside.
            auto state = resolve_;
            if (!state) break;
            std::lock_guard<std::mutex> lock(state->m);
            if (state->done) {
                resolve_.reset();
                if (state->addrs.empty()) lost("cannot find " + host_ + ": " + state->error);
                else begin_tcp(state->addrs);
            }
            break;
        }
        case Net::Connecting: {
            // A timeout of 0 only asks for the state and does not wait. poll() also reports a
            // failed connect as ready, so SO_ERROR decides between success and moving on to the
            // next address.
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 0) > 0) {
                int err = 0;
                socklen_t len = sizeof err;
                getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err == 0) {
                    finish_connect();
                } else {
                    drop_socket();
                    if (!try_next_address()) lost("could not connect to " + host_ + ":" + std::to_string(port_));
                }
            } else if (now >= connect_deadline_) {
                drop_socket();
                if (!try_next_address()) lost("connecting to " + host_ + ":" + std::to_string(port_) + " timed out");
            }
            break;
        }
        case Net::Handshaking:
        case Net::Ready:
            break;
    }

    take_in();
    dispatch();

    // Read again because take_in() may have moved last_rx_ past the earlier value.
    now = Clock::now();
    if (net_ == Net::Handshaking && now - last_rx_ > kConnectTimeout) {
        lost("the service did not answer the handshake");
    } else if (net_ == Net::Ready && now - last_rx_ > kDeadAfter) {
        lost("the service stopped answering");
    } else if (net_ == Net::Ready && login_outstanding_ && now - login_sent_ > login_timeout_) {
        // Another login can only go out on a fresh connection, where no old answer can follow.
        lost("the service did not answer the login");
    }
    if (net_ == Net::Ready && now - last_ping_sent_ >= kPingInterval) {
        last_ping_sent_ = now;
        // The number matches a PONG to its sending time. At most 16 are remembered, and the
        // lowest, which is the oldest, goes first.
        std::uint64_t seq = ++ping_seq_;
        pings_[seq] = now;
        while (pings_.size() > 16) pings_.erase(pings_.begin());
        queue(proto::line({"PING", std::to_string(seq)}));
    }
    flush();
    last_intake_ = taken_;
    taken_ = {};

    auto answers = std::move(local_answers_);
    local_answers_.clear();
    for (int a : answers)
        if (completion_) completion_(a);
}

// Acts on one line from the service. Verb, number of fields and value ranges must all fit a
// branch; anything else counts as malformed and ends the connection, so the code inside the
// branches can rely on its fields.
void OnlineClient::handle(const std::string& text) {
    auto toks = proto::split(text);
    auto malformed = [&] {
        static const char err[] = "ERR malformed\n";
        // Sent directly and not through queue(), since lost() empties out_ and closes the socket
        // right after.
        if (fd_ >= 0) (void)!::send(fd_, err, sizeof err - 1, MSG_NOSIGNAL);
        lost("malformed message from the service; connection closed");
    };
    if (!toks) return malformed();
    const auto& t = *toks;
    const std::string_view v = t[0];
    // Gives nothing for a missing field as well as for one that is no number.
    auto num = [&](std::size_t i) { return i < t.size() ? proto::parse_int(t[i]) : std::nullopt; };

    if (net_ == Net::Handshaking) {
        if (v == "WELCOME" && t.size() == 2 && num(1) == proto::kProtocolVersion) {
            net_ = Net::Ready;
            // Going back to the clock's epoch lets the check in step() send the first ping without
            // waiting a whole interval.
            last_ping_sent_ = Clock::time_point{};
            log("connected to " + host_ + ":" + std::to_string(port_));
            notice(kNoticeConnected, "Connected to the highscore server");
            return;
        }
        if (v == "ERR") {
            // Skips the four characters of "ERR "; a bare "ERR" gives an empty text. The
            // connection is not closed here: either the service closes it or the handshake timeout
            // in step() does.
            warn("the service refused the connection: " + text.substr(4 < text.size() ? 4 : text.size()));
            return;
        }
        return malformed();
    }

    if (v == "ERR") {
        warn("the service reported an error: " + text.substr(4 < text.size() ? 4 : text.size()));
    } else if (v == "PONG" && t.size() == 2 && num(1)) {
        auto it = pings_.find(static_cast<std::uint64_t>(*num(1)));
        if (it != pings_.end()) {
            ping_ms_ = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - it->second).count());
            // Older pings are forgotten together with the answered one: with 5, 6 and 7 waiting,
            // PONG 6 leaves only 7. An unknown number is ignored.
            pings_.erase(pings_.begin(), std::next(it));
        }
    } else if (v == "LOGIN" && t.size() == 2 && num(1) && *num(1) >= 0 && *num(1) < 1000) {
        // This is where an answer ends up that arrives after logout() has given up on the login.
        if (!login_outstanding_) {
            log("login answer " + std::string(t[1]) + " with no login asked for; dropped");
            return;
        }
        login_outstanding_ = false;
        int code = static_cast<int>(*num(1));
        // The connection has already ended behind this answer, so even a success is reported as
        // disconnected.
        if (peer_closed_) {
            code = proto::kLoginDisconnected;
        } else if (code == proto::kLoginOk) {
            logged_in_ = true;
            ++login_count_;
        }
        if (completion_) {
            auto c = completion_;  // the routine may start another login
            c(code);
        }
    } else if (v == "LOGGED_OUT" && t.size() == 2 && num(1)) {
        // Remembered before end_session() clears it. Code 0 ends the session without a message to
        // the player.
        bool was = logged_in_;
        end_session();
        if (was && *num(1) != 0) {
            log("the service ended the login: " + result_text(static_cast<int>(*num(1))));
            notice(kNoticeLoggedOut, result_text(static_cast<int>(*num(1))));
        }
    } else if (v == "BOARD" && t.size() == 3 && num(1) && num(2) && *num(1) >= 0 && *num(1) <= 2147483647 &&
               *num(2) >= 0 && *num(2) <= proto::kMaxBoardEntries && incoming_board_ < 0) {
        // A board arrives as BOARD, its ENTRY lines and BOARD_END. Entries gather in incoming_,
        // and the getters go on showing the old board until the new one is complete. The count has
        // been checked against kMaxBoardEntries, which bounds the reserve below.
        incoming_board_ = static_cast<int>(*num(1));
        incoming_count_ = *num(2);
        incoming_.clear();
        incoming_.reserve(static_cast<std::size_t>(incoming_count_));
    } else if (v == "ENTRY" && t.size() == 3 && incoming_board_ >= 0 && proto::is_entry_name(t[1]) && num(2) &&
               proto::is_score(*num(2)) && static_cast<std::int64_t>(incoming_.size()) < incoming_count_) {
        incoming_.push_back({std::string(t[1]), *num(2)});
    } else if (v == "BOARD_END" && t.size() == 2 && num(1) && incoming_board_ >= 0 && *num(1) == incoming_board_ &&
               static_cast<std::int64_t>(incoming_.size()) == incoming_count_) {
        // Reached only if the board number matches and exactly the announced number of entries
        // came, so boards_ holds whole boards only.
        boards_[incoming_board_] = std::move(incoming_);
        incoming_.clear();
        incoming_board_ = -1;
    } else if (v == "SUBMIT_OK" && t.size() == 3 && num(1) && num(2) && proto::is_score(*num(2))) {
        log("score kept on board " + std::string(t[1]) + ": " + std::string(t[2]));
    } else if (v == "SUBMIT_ERR" && t.size() == 3 && num(1)) {
        if (t[2] == "undefined") {
            if (host_obj_) host_obj_->show_message(kNoBoardText);
        } else {
            warn("submission to board " + std::string(t[1]) + " refused: " + std::string(t[2]));
        }
    } else if (v == "CMD" && t.size() == 3 && t[1] == "ROOM" && proto::is_resource_name(t[2])) {
        if (host_obj_) host_obj_->goto_room(std::string(t[2]));
    } else if (v == "CMD" && t.size() == 2 && t[1] == "RESTART") {
        if (host_obj_) host_obj_->restart_room();
    } else if (v == "CMD" && t.size() == 3 && (t[1] == "PLAY" || t[1] == "STOP") && proto::is_resource_name(t[2])) {
        if (host_obj_) {
            if (t[1] == "PLAY") host_obj_->play_sound(std::string(t[2]));
            else host_obj_->stop_sound(std::string(t[2]));
        }
    } else if (v == "CMD" && t.size() == 2 && t[1] == "RESOURCES") {
        // The answer is a RES line for each name that may travel, at most 4096, and then RES_END,
        // which is sent even when there is no host or no name to report.
        int sent = 0;
        int skipped = 0;
        if (host_obj_) {
            for (const auto& name : host_obj_->resource_names()) {
                if (sent >= kMaxResourceNames || !proto::is_resource_name(name)) {
                    ++skipped;
                    continue;
                }
                queue(proto::line({"RES", name}));
                ++sent;
            }
        }
        if (skipped) log(std::to_string(skipped) + " resource names not reported");
        queue(proto::line({"RES_END"}));
    } else {
        malformed();
    }
}

// Stores the routine first, so it replaces an earlier one even if no login is sent. Its result
// comes through handle() or step(), not from inside this call.
void OnlineClient::login_guest(LoginCompletion completion) {
    completion_ = std::move(completion);
    if (!set_up_) return;
    if (net_ != Net::Ready) {
        // Not connected: try now instead of waiting for the next attempt; no answer comes.
        if (net_ == Net::Idle) start_connect();
        return;
    }
    if (login_outstanding_) {
        log("a login is still waiting for its answer; no second one sent");
        return;
    }
    if (!proto::is_token(login_name_, proto::kMaxEntryName)) {
        // A name the protocol cannot carry is refused without asking the service, but the answer
        // still waits for the next step like a real one.
        local_answers_.push_back(proto::kLoginInvalidName);
        return;
    }
    std::string key = host_obj_ ? host_obj_->login_key(login_name_) : std::string();
    if (!key.empty() && !proto::is_login_key(key)) {
        log("the login key cannot travel; logging in without it");
        key.clear();
    }
    if (key.empty()) queue(proto::line({"LOGIN", login_name_}));
    else queue(proto::line({"LOGIN", login_name_, key}));
    flush();
    login_outstanding_ = true;
    login_sent_ = Clock::now();
}

void OnlineClient::logout() {
    if (!set_up_) return;
    // A login still waiting for its answer is ended too; its answer is then dropped.
    if ((logged_in_ || login_outstanding_) && net_ == Net::Ready) {
        queue(proto::line({"LOGOUT"}));
        flush();
    }
    // Clearing this makes handle() drop an answer still on its way. The connection itself stays
    // open for another login.
    login_outstanding_ = false;
    end_session();
}

// Sends a score only for a board already received in this session. Nothing is changed locally: the
// answer is just logged, and a new ranking shows when the service sends the board again.
void OnlineClient::submit(int leaderboard, std::int64_t score) {
    if (!logged_in()) {
        // Nothing is queued: the stored best score goes out after the next login.
        log("score not submitted: not logged in");
        return;
    }
    if (!boards_.count(leaderboard)) {
        if (host_obj_) host_obj_->show_message(kNoBoardText);
        return;
    }
    if (!proto::is_score(score)) {
        warn("score not submitted: out of range");
        return;
    }
    queue(proto::line({"SUBMIT", std::to_string(leaderboard), std::to_string(score)}));
    flush();
}

// Turns false as soon as the end of the connection is noticed, even while dispatch() still has
// buffered lines to handle. logged_in() and responding() build on it.
bool OnlineClient::connected() const { return net_ == Net::Ready && fd_ >= 0 && !peer_closed_; }
bool OnlineClient::logged_in() const { return logged_in_ && connected(); }
bool OnlineClient::responding() const { return connected() && Clock::now() - last_rx_ <= kRespondingWindow; }

OnlineStatus OnlineClient::status_enum() const {
    if (!set_up_) return OnlineStatus::NotSetUp;
    switch (net_) {
        case Net::Idle: return OnlineStatus::Waiting;
        case Net::Resolving: return OnlineStatus::Resolving;
        case Net::Connecting: return OnlineStatus::Connecting;
        case Net::Handshaking: return OnlineStatus::Handshaking;
        case Net::Ready: return logged_in() ? OnlineStatus::LoggedIn : OnlineStatus::Connected;
    }
    return OnlineStatus::Waiting;
}

// Text for the result codes of LOGIN and LOGGED_OUT; a code without its own text is shown by
// number.
std::string OnlineClient::result_text(int code) {
    switch (code) {
        case 1: return "A password is required when logging in to an account!";
        case 2: return "You can't login with a password when the account doesn't exists. Please register first!";
        case 3: return "Wrong password!";
        case 4: return "Player limit is reached!";
        case 5: return "You can't login twice with the same name!";
        case 6: return "You are already logged in on this connection!";
        case 7: return "You have been banned from this game! (contact admin/developer for more info)";
        case 8: return "You have been banned from the whole online service! (see the service's web site for more info)";
        case 11: return "Username contains invalid characters";
        case 12: return "The username has already been used in the highscores";
        case 13: return "Could not connect to server";
        default: return "Unknown errorcode " + std::to_string(code);
    }
}

// A board not received counts as empty.
int OnlineClient::entry_count(int leaderboard) const {
    auto it = boards_.find(leaderboard);
    return it == boards_.end() ? 0 : static_cast<int>(it->second.size());
}

// Positions run from 0 to entry_count() - 1; outside them, or without the board, the name is empty
// and entry_score() gives 0.
std::string OnlineClient::entry_name(int leaderboard, int pos) const {
    auto it = boards_.find(leaderboard);
    if (it == boards_.end() || pos < 0 || pos >= static_cast<int>(it->second.size())) return {};
    return it->second[static_cast<std::size_t>(pos)].name;
}

std::int64_t OnlineClient::entry_score(int leaderboard, int pos) const {
    auto it = boards_.find(leaderboard);
    if (it == boards_.end() || pos < 0 || pos >= static_cast<int>(it->second.size())) return 0;
    return it->second[static_cast<std::size_t>(pos)].score;
}

// Finds the first exact match, counting from 0; -1 means the board is there but the name is not on
// it.
int OnlineClient::position_of(int leaderboard, const std::string& name) const {
    auto it = boards_.find(leaderboard);
    if (it == boards_.end()) return 0;
    for (std::size_t i = 0; i < it->second.size(); ++i)
        if (it->second[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace services
