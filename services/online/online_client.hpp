// The game's online player-account and leaderboard client.
//
// It talks to the leaderboard service over plain TCP and to the game through
// OnlineHost. Nothing here blocks: connecting, reading and writing are all
// non-blocking and happen in step(). Every leaderboard read answers from the
// client's local copy, which the service fills after a login and refreshes
// whenever a board changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "protocol/scores_protocol.hpp"

namespace services {

// What the client needs from the game.
struct OnlineHost {
    virtual ~OnlineHost() = default;
    virtual void show_message(const std::string& text) = 0;
    virtual void fatal_error(const std::string& text) = 0;
    virtual void debug_log(const std::string& line) = 0;
    // Something went wrong with the service and the game goes on; a debug line unless the game
    // shows warnings apart.
    virtual void warning(const std::string& line) { debug_log(line); }
    virtual void goto_room(const std::string& room) = 0;
    virtual void restart_room() = 0;
    virtual void play_sound(const std::string& sound) = 0;
    virtual void stop_sound(const std::string& sound) = 0;
    virtual std::vector<std::string> resource_names() = 0;
    // The player's secret that goes with every login under the name; empty
    // for none (the login is then as a name that was never bound to a key).
    virtual std::string login_key(const std::string& login_name) {
        (void)login_name;
        return {};
    }
};

// Bits of the pop-up notice mask (set_notice_mask). The client's pop-ups are
// shown through OnlineHost::show_message. By default the two that matter to a
// logged-in player are on; the game switches them all off before it logs in.
enum OnlineNotice : int {
    kNoticeConnected = 1,       // "Connected to the highscore server"
    kNoticeConnectionLost = 2,  // connection lost while logged in
    kNoticeLoggedOut = 4,       // the service ended the session (a ban)
    kNoticeAll = 7,
    kNoticeDefault = kNoticeConnectionLost | kNoticeLoggedOut,
};

// The status figure (status()).
enum class OnlineStatus : int {
    NotSetUp = 0,      // setup_and_connect() not called yet
    Waiting = 1,       // not connected; the next attempt is due later
    Resolving = 2,     // looking the host name up
    Connecting = 3,    // TCP connection under way
    Handshaking = 4,   // connected, waiting for the service's welcome
    Connected = 5,     // handshake done, not logged in
    LoggedIn = 6,      // handshake done and logged in
};

class OnlineClient {
public:
    using Clock = std::chrono::steady_clock;
    using LoginCompletion = std::function<void(int)>;

    // `address` is "HOST[:PORT]"; the default is 127.0.0.1:25500.
    explicit OnlineClient(std::string address = "127.0.0.1:25500");
    ~OnlineClient();
    OnlineClient(const OnlineClient&) = delete;
    OnlineClient& operator=(const OnlineClient&) = delete;

    // The service's address, "HOST[:PORT]" (a bare IPv6 address in brackets).
    // False, and the address unchanged, when the text is not a usable address.
    // Takes effect at the next connection attempt.
    bool set_address(const std::string& address);
    const std::string& host() const { return host_; }
    int port() const { return port_; }

    // Host events.
    // Checks that the host object is persistent; a host that is not stops the
    // game through OnlineHost::fatal_error. The host must outlive the client.
    void initialise(bool host_is_persistent, OnlineHost& host);
    // Per frame: take in what has arrived, parse it, carry it out (login
    // completions and service commands among it) and send what is queued.
    void step();
    // Network data arrived: take it in now; it is carried out by the next step().
    void network_event();

    // Starts connecting (simple mode, game version, no synchronised objects).
    // Nothing is awaited; a lost or refused connection is retried in the
    // background every reconnect interval.
    void setup_and_connect(int simple_mode, int game_version, int player_class_a, int player_class_b);

    void set_notice_mask(int mask) { notice_mask_ = mask; }
    int notice_mask() const { return notice_mask_; }
    void set_login_name(const std::string& name) { login_name_ = name; }

    // Guest login under the name set last, with the host's login key for it
    // (never logged). The completion is called once per
    // login answer, from inside step(): 0 on success, the service's refusal
    // code, or 24 when the connection was found gone as the answer is handled.
    // While not connected this only starts a connection attempt and no answer
    // arrives. While a login awaits its answer no second one is sent (the
    // completion given last gets the answer); an answer that no login asked
    // for is logged and dropped.
    void login_guest(LoginCompletion completion);
    // Ends the login, if any. Harmless when never set up or not logged in.
    void logout();
    // Submits a score for the logged-in player; while logged out it is dropped
    // (logged). A board that the service has not defined is refused with the
    // message "Highscore list does not exist.".
    void submit(int leaderboard, std::int64_t score);

    // States and figures.
    bool logged_in() const;   // logged in and the connection stands
    bool connected() const;   // handshake with the service done
    // The service answers: connected, and something arrived from it within the
    // last responding window (pings go out every ping interval).
    bool responding() const;
    int login_count() const { return login_count_; }  // successful logins since start
    int ping() const { return ping_ms_; }              // last round trip in ms, -1 before any
    int status() const { return static_cast<int>(status_enum()); }
    OnlineStatus status_enum() const;

    // Texts of login result codes.
    static std::string result_text(int code);

    // Leaderboard reads, from the local copy.
    int entry_count(int leaderboard) const;                   // 0 when undefined
    std::string entry_name(int leaderboard, int pos) const;   // "" outside the entries
    std::int64_t entry_score(int leaderboard, int pos) const; // 0 outside the entries
    int position_of(int leaderboard, const std::string& name) const;  // -1 absent, 0 undefined
    bool leaderboard_defined(int leaderboard) const { return boards_.count(leaderboard) != 0; }

    // What one step takes in: bytes read from the connection (since the step
    // before) and lines handled. Both are bounded, so that a step's work stays
    // small whatever the service sends; the rest waits for the next steps.
    struct Intake {
        std::size_t bytes = 0;
        int lines = 0;
    };
    Intake last_step_intake() const { return last_intake_; }
    static constexpr std::size_t kMaxBufferedIn = 128u << 10;
    static constexpr int kMaxLinesPerStep = 4096;

    // Timing, mostly for tests and the debug overlay.
    void set_reconnect_interval(std::chrono::milliseconds d) { reconnect_interval_ = d; }
    // A login left unanswered this long closes the connection; the next one
    // is tried on a new connection.
    void set_login_timeout(std::chrono::milliseconds d) { login_timeout_ = d; }
    static constexpr auto kPingInterval = std::chrono::seconds(2);
    static constexpr auto kRespondingWindow = std::chrono::seconds(6);
    static constexpr auto kDeadAfter = std::chrono::seconds(15);
    static constexpr auto kConnectTimeout = std::chrono::seconds(5);

private:
    struct Entry {
        std::string name;
        std::int64_t score = 0;
    };
    struct Resolve;
    enum class Net { Idle, Resolving, Connecting, Handshaking, Ready };

    void start_connect();
    void begin_tcp(const std::vector<std::vector<unsigned char>>& addrs);
    bool try_next_address();
    void finish_connect();
    void take_in();
    void dispatch();
    void handle(const std::string& line);
    void flush();
    void queue(std::string msg);
    void lost(const std::string& why);
    void drop_socket();
    void end_session();
    void notice(int bit, const std::string& text);
    void log(const std::string& text);
    void warn(const std::string& text);

    OnlineHost* host_obj_ = nullptr;
    bool initialised_ = false;
    bool set_up_ = false;
    int game_version_ = 1;

    std::string host_ = "127.0.0.1";
    int port_ = proto::kDefaultPort;

    Net net_ = Net::Idle;
    int fd_ = -1;
    std::shared_ptr<Resolve> resolve_;
    std::vector<std::vector<unsigned char>> addrs_;  // sockaddr bytes still to try
    Clock::time_point connect_deadline_{};
    Clock::time_point next_attempt_{};
    std::chrono::milliseconds reconnect_interval_{2000};
    bool peer_closed_ = false;   // the connection ended while its data waits for dispatch
    std::string close_reason_;

    proto::LineFramer in_;
    Intake taken_;        // by the step under way
    Intake last_intake_;  // by the last step
    std::string out_;
    Clock::time_point last_rx_{};
    Clock::time_point last_ping_sent_{};
    std::uint64_t ping_seq_ = 0;
    std::map<std::uint64_t, Clock::time_point> pings_;

    bool logged_in_ = false;
    bool login_outstanding_ = false;  // a LOGIN went out on this connection and awaits its answer
    Clock::time_point login_sent_{};
    std::chrono::milliseconds login_timeout_{15000};
    int login_count_ = 0;
    int ping_ms_ = -1;
    int notice_mask_ = kNoticeDefault;
    std::string login_name_;
    LoginCompletion completion_;
    std::vector<int> local_answers_;  // answers made by the client itself, reported by step()

    std::map<int, std::vector<Entry>> boards_;
    // A board message being received.
    int incoming_board_ = -1;
    std::int64_t incoming_count_ = 0;
    std::vector<Entry> incoming_;
};

}  // namespace services
