// The online client against the real leaderboard service (and, for bad
// answers, against a hand-played one), all on loopback.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <memory>

#include "online_client.hpp"
#include "online_test_support.hpp"
#include "server/sha256.hpp"

using namespace online_test;
using services::OnlineClient;

namespace {

// The admin test puts this token in front of its commands, and two tests search the service log
// for it, so the text has to be distinctive enough not to turn up there by chance.
constexpr const char* kAdminToken = "test-admin-token-0123";

// A client as the game uses it, with the game's login completion: submit the
// stored best score on success, remember every result.
struct Player {
    // Declared before the client because the client reports into this host. Members are destroyed
    // in reverse order, so the host outlives the client.
    RecordingHost host;
    OnlineClient client;
    // One entry per login callback, in order of arrival. Comparing the whole vector therefore also
    // catches a callback that ran twice.
    std::vector<int> results;
    // Read when the login answer arrives, not when login() is called, so a test may still change
    // it in between. Left at 0, a successful login submits a zero.
    std::int64_t high_score = 0;

    // Only starts the connection attempt; a test has to pump the client until connected() or
    // responding() holds. The short reconnect interval lets a client find a restarted service
    // soon.
    explicit Player(const std::string& address) : client(address) {
        client.initialise(true, host);
        client.set_reconnect_interval(50ms);
        client.setup_and_connect(1, 1, -1, -1);
    }
    void login(const std::string& name) {
        client.set_notice_mask(0);
        client.set_login_name(name);
        // The callback captures this, so a Player must stay at its address while a login is
        // pending.
        client.login_guest([this](int r) {
            results.push_back(r);
            if (r == 0) client.submit(800, high_score);
        });
    }
    int own_score(const std::string& name) const {
        // A position alone does not prove that an entry is there: position_of gives -1 for an
        // unlisted name but 0 on a board without entries. The check against entry_count turns that
        // second case, position 0 of 0 entries, into -1 as well.
        int pos = client.position_of(800, "Guest_" + name);
        return pos >= 0 && pos < client.entry_count(800) ? static_cast<int>(client.entry_score(800, pos)) : -1;
    }
};

// A raw connection past its handshake, for tests that need the exact protocol lines. WELCOME is
// consumed here but its arrival is not checked, so a refused handshake shows up in the caller's
// next read.
RawConn greeted(int port) {
    RawConn c = RawConn::to(port);
    c.send_raw("HELLO flarnwick 1 1\n");
    c.read_until("WELCOME");
    return c;
}

}  // namespace

TEST(OnlineService, FirstLoginSubmitsZeroAndTheBoardListsIt) {
    TempDir dir;
    ServiceProcess svc(dir);
    ASSERT_TRUE(svc.start());
    Player p(svc.address());
    ASSERT_TRUE(pump(p.client, [&] { return p.client.responding(); }));
    EXPECT_TRUE(p.client.connected());
    EXPECT_FALSE(p.client.logged_in());
    p.login("123456Alice");
    // Waits for the board and not for the login result: the entry comes from the submission made
    // inside the login callback, one more round trip after the answer.
    ASSERT_TRUE(pump(p.client, [&] { return p.client.entry_count(800) == 1; }));
    EXPECT_EQ(p.results, std::vector<int>{0});
    EXPECT_TRUE(p.client.logged_in());
    EXPECT_EQ(p.client.login_count(), 1);
    EXPECT_EQ(p.client.status(), static_cast<int>(services::OnlineStatus::LoggedIn));
    EXPECT_EQ(p.client.entry_name(800, 0), "Guest_123456Alice");
    EXPECT_EQ(p.client.entry_score(800, 0), 0);
    EXPECT_EQ(p.client.position_of(800, "Guest_123456Alice"), 0);
    EXPECT_EQ(p.client.position_of(800, "Guest_123456alice"), -1);  // exact, case included
    EXPECT_TRUE(p.host.messages.empty());
}

TEST(OnlineService, BestScoreIsKeptPerPlayer) {
    TempDir dir;
    ServiceProcess svc(dir);
    ASSERT_TRUE(svc.start());
    // Bob plays over a raw connection because the test needs the best score that the service
    // itself reports for each submission.
    RawConn c = greeted(svc.port());
    c.send_raw("LOGIN 123456Bob\n");
    ASSERT_EQ(c.read_until("LOGIN"), "LOGIN 0");
    // Pairs of the score sent and the best score expected in the answer. After 50, a 20 still
    // answers 50; 70 raises it; a closing 0 leaves it at 70.
    const std::pair<int, int> submits[] = {{50, 50}, {20, 50}, {50, 50}, {70, 70}, {0, 70}};
    for (auto [score, kept] : submits) {
        c.send_raw("SUBMIT 800 " + std::to_string(score) + "\n");
        EXPECT_EQ(c.read_until("SUBMIT_"), "SUBMIT_OK 800 " + std::to_string(kept)) << score;
    }
    Player p(svc.address());
    ASSERT_TRUE(pump(p.client, [&] { return p.client.connected(); }));
    p.login("654321Eve");
    // Eve's login submits her stored 0, which makes the second entry and ranks her below Bob's 70.
    ASSERT_TRUE(pump(p.client, [&] { return p.client.entry_count(800) == 2; }));
    EXPECT_EQ(p.client.entry_name(800, 0), "Guest_123456Bob");
    EXPECT_EQ(p.client.entry_score(800, 0), 70);
    EXPECT_EQ(p.client.position_of(800, "Guest_654321Eve"), 1);
}

TEST(OnlineService, LoginRefusalsCarryTheirCodes) {
    TempDir dir;
    // The limit of two players and the banned name are what the rows for codes 4 and 7 below
    // depend on.
    ServiceProcess svc(dir, "player_limit = 2\nbanned = 654321Banned\n");
    ASSERT_TRUE(svc.start());
    Player a(svc.address()), b(svc.address()), c(svc.address());
    // All three clients are pumped together, so that none of them stalls while the test waits for
    // another's answer.
    std::vector<OnlineClient*> all{&a.client, &b.client, &c.client};
    ASSERT_TRUE(pump(all, [&] { return a.client.connected() && b.client.connected() && c.client.connected(); }));
    struct Case {
        Player* who;
        const char* name;
        int code;
    };
    // The rows build on one another and must keep their order. Anna has to be logged in before
    // codes 6 and 5 can occur, and Carl has to take the second of two places before Dora can be
    // refused with 4.
    const Case cases[] = {
        {&a, "111111Anna", 0},
        {&a, "111111Anna", 6},   // this connection is logged in already
        {&b, "111111Anna", 5},   // the name is logged in elsewhere
        {&b, "Bad!name", 11},
        {&b, "12345678901234567", 11},  // longer than six digits and ten characters
        {&b, "654321Banned", 7},
        {&c, "222222Carl", 0},
        {&b, "333333Dora", 4},   // player limit of 2
    };
    for (const auto& k : cases) {
        // Client b collects several results, so a non-empty vector would not show that the new
        // answer has come. Waiting for growth past this count does.
        std::size_t before = k.who->results.size();
        k.who->login(k.name);
        ASSERT_TRUE(pump(all, [&] { return k.who->results.size() > before; })) << k.name;
        EXPECT_EQ(k.who->results.back(), k.code) << k.name;
    }
    EXPECT_EQ(OnlineClient::result_text(5), "You can't login twice with the same name!");
    EXPECT_TRUE(a.client.logged_in());
    EXPECT_FALSE(b.client.logged_in());
}

TEST(OnlineService, UndefinedBoardIsRefusedWithTheMessage) {
    TempDir dir;
    ServiceProcess svc(dir);
    ASSERT_TRUE(svc.start());
    Player p(svc.address());
    ASSERT_TRUE(pump(p.client, [&] { return p.client.connected(); }));
    p.login("123456Fay");
    ASSERT_TRUE(pump(p.client, [&] { return p.client.logged_in(); }));
    EXPECT_TRUE(p.client.leaderboard_defined(800));
    EXPECT_EQ(p.client.entry_count(801), 0);
    // On a board that is not defined the position is 0, not -1. Callers have to compare it with
    // entry_count, as own_score does.
    EXPECT_EQ(p.client.position_of(801, "Guest_123456Fay"), 0);
    // The client refuses this one itself: the message is at the host as soon as submit returns,
    // without any pumping.
    p.client.submit(801, 5);
    ASSERT_EQ(p.host.messages.size(), 1u);
    EXPECT_EQ(p.host.messages[0], "Highscore list does not exist.");

    // A raw connection bypasses the client's own check and shows that the service refuses the
    // board too.
    RawConn c = greeted(svc.port());
    c.send_raw("LOGIN 123456Gus\nSUBMIT 801 5\n");
    EXPECT_EQ(c.read_until("SUBMIT_"), "SUBMIT_ERR 801 undefined");
}

TEST(OnlineService, StoppedServiceIsNoticedAndScoresSurviveARestart) {
    TempDir dir;
    ServiceProcess svc(dir);
    ASSERT_TRUE(svc.start());
    Player p(svc.address());
    // Set before the login, because the login callback submits whatever is stored here.
    p.high_score = 30;
    ASSERT_TRUE(pump(p.client, [&] { return p.client.responding(); }));
    p.login("123456Hal");
    ASSERT_TRUE(pump(p.client, [&] { return p.own_score("123456Hal") == 30; }));

    svc.stop();
    // Losing the connection has to clear the login, the responding state and the loaded board
    // together; the next checks take them one by one.
    ASSERT_TRUE(pump(p.client, [&] { return !p.client.connected(); }));
    EXPECT_FALSE(p.client.logged_in());
    EXPECT_FALSE(p.client.responding());
    EXPECT_EQ(p.client.entry_count(800), 0);
    // Logged out: a better run is not sent, and a login only starts a connection attempt.
    p.high_score = 45;
    p.client.submit(800, 45);
    p.login("123456Hal");
    // Nothing is expected to happen, so there is no condition to pump for. A fixed number of steps
    // gives a wrong callback or message the chance to appear.
    for (int i = 0; i < 20; ++i) p.client.step();
    EXPECT_EQ(p.results, std::vector<int>{0});
    EXPECT_TRUE(p.host.messages.empty());

    // Restarted on the same port, since the client keeps the address it was built with and
    // reconnects to it by itself.
    ASSERT_TRUE(svc.start(svc.port()));
    ASSERT_TRUE(pump(p.client, [&] { return p.client.responding(); }, 8000ms));
    // The start value equals own_score's answer for an unlisted player, so the 30 expected below
    // can only come from a board loaded before the callback ran.
    int kept_before_submit = -1;
    p.client.set_login_name("123456Hal");
    // Player::login is bypassed here because its callback submits at once. This one first notes
    // the listed score and then submits; the other way round, the check could no longer tell the
    // stored 30 from this session's 45.
    p.client.login_guest([&](int r) {
        p.results.push_back(r);
        kept_before_submit = p.own_score("123456Hal");
        if (r == 0) p.client.submit(800, p.high_score);
    });
    ASSERT_TRUE(pump(p.client, [&] { return p.own_score("123456Hal") == 45; }));
    EXPECT_EQ(kept_before_submit, 30);  // from the database, before this session submitted
    // Two results in all: one from the first login and one from this one. The attempt made while
    // the service was down adds none.
    EXPECT_EQ(p.results, (std::vector<int>{0, 0}));
    EXPECT_EQ(p.client.login_count(), 2);
}

TEST(OnlineService, MalformedOrOversizedMessagesGetAnErrorAndAreClosed) {
    TempDir dir;
    ServiceProcess svc(dir);
    ASSERT_TRUE(svc.start());
    const std::string hello = "HELLO flarnwick 1 1\n";
    // Each text goes to a connection of its own. The one with control characters passes an
    // explicit length of 8 to count every byte. The 5000 bytes contain no newline, so the service
    // has to give up without waiting for the line to end, while the 600 bytes form a complete line
    // that is too long. The key of 65 characters is one over the upper bound.
    const std::string cases[] = {
        "GARBAGE\n",
        "HELLO other 1 1\n",
        "HELLO flarnwick 1 9\n",
        hello + "LOGIN a b\n",
        hello + "LOGIN 123456Ivy\nSUBMIT 800 5 123456Other\n",  // no way to name another player
        hello + "LOGIN 123456Ivy\nSUBMIT 800 -5\n",
        hello + "SUBMIT 800 1e9\n",
        hello + std::string("PING \x01\x02\n", 8),
        hello + "ADMIN wrong-token BAN 123456Ivy\n",
        hello + "LOGIN 123456Ivy short-key\n",                   // a login key is 16 to 64 characters
        hello + "LOGIN 123456Ivy " + std::string(65, 'k') + "\n",
        hello + "LOGIN 123456Ivy key.with.a.dot.in.it\n",
        hello + std::string(5000, 'A'),
        hello + std::string(600, 'B') + "\n",
    };
    for (const auto& msg : cases) {
        RawConn c = RawConn::to(svc.port());
        ASSERT_TRUE(c.ok());
        c.send_raw(msg);
        // Reading up to ERR skips the WELCOME and the login answers that the valid first lines of
        // a case produce.
        auto err = c.read_until("ERR");
        EXPECT_TRUE(err.has_value()) << msg.substr(0, 60);
        EXPECT_TRUE(c.closed_by_peer()) << msg.substr(0, 60);
    }
    // The service is still there for everyone else.
    RawConn c = greeted(svc.port());
    // Several cases above log in under this very name before they break the rules. An answer of 0
    // shows that closing their connections released it; a name still held would get 5.
    c.send_raw("LOGIN 123456Ivy\n");
    EXPECT_EQ(c.read_until("LOGIN"), "LOGIN 0");
    EXPECT_EQ(svc.log_text().find(kAdminToken), std::string::npos);
}

TEST(OnlineClientAgainstBadService, MalformedOrOversizedAnswersCloseTheConnection) {
    // Answers a client must not accept, each sent after a proper handshake. One board announces 2
    // entries and ends after 1, another has a score that is no number, and one room name is a
    // path.
    const std::string cases[] = {
        "NONSENSE\n",
        std::string(2000, 'x'),
        "LOGIN x\n",
        "ENTRY Guest_1 5\n",
        "BOARD 800 2\nENTRY Guest_1 5\nBOARD_END 800\n",
        "BOARD 800 1\nENTRY Guest_1 five\n",
        std::string("CMD ROOM \x01\n", 11),
        "CMD ROOM ../../etc\n",
    };
    for (const auto& msg : cases) {
        FakeService fake;
        RecordingHost host;
        OnlineClient c(fake.address());
        c.initialise(true, host);
        // Far longer than the checks take, so the client does not reconnect and hide the closed
        // connection they look for.
        c.set_reconnect_interval(10s);
        c.setup_and_connect(1, 1, -1, -1);
        auto conn = fake.accept(c);
        ASSERT_TRUE(conn.has_value());
        // The client has to be stepped as far as the handshake before its HELLO can be read from
        // the other end.
        ASSERT_TRUE(pump(c, [&] { return c.status() == static_cast<int>(services::OnlineStatus::Handshaking); }));
        EXPECT_EQ(conn->read_line(), "HELLO flarnwick 1 1");
        conn->send_raw("WELCOME 1\n");
        ASSERT_TRUE(pump(c, [&] { return c.connected(); }));
        conn->send_raw(msg);
        ASSERT_TRUE(pump(c, [&] { return !c.connected(); })) << msg.substr(0, 40);
        EXPECT_FALSE(c.logged_in());
        // Covers the boards that break off or turn bad halfway: the entries already received must
        // not become visible.
        EXPECT_EQ(c.entry_count(800), 0);
        // The malformed room commands must be stopped in the client, before they reach the game.
        EXPECT_TRUE(host.rooms.empty());
        EXPECT_FALSE(host.logs.empty());
        // The client sends an error line before it closes. What was sent before the close can
        // still be read here afterwards.
        auto err = conn->read_until("ERR", 2000ms);
        EXPECT_TRUE(err.has_value()) << msg.substr(0, 40);
    }
}

TEST(OnlineClientAgainstBadService, AnswerFoundWithTheConnectionGoneReports24) {
    FakeService fake;
    RecordingHost host;
    OnlineClient c(fake.address());
    c.initialise(true, host);
    c.set_reconnect_interval(10s);
    c.setup_and_connect(1, 1, -1, -1);
    auto conn = fake.accept(c);
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE(pump(c, [&] { return c.status() == static_cast<int>(services::OnlineStatus::Handshaking); }));
    // Takes the HELLO out of the way, so that the next read finds the login line.
    conn->read_line();
    conn->send_raw("WELCOME 1\n");
    ASSERT_TRUE(pump(c, [&] { return c.connected(); }));
    std::vector<int> results;
    c.set_login_name("123456Jo");
    c.login_guest([&](int r) { results.push_back(r); });
    EXPECT_EQ(conn->read_until("LOGIN"), "LOGIN 123456Jo");
    // A complete and valid success answer, board first. Only the close that follows keeps the
    // login from counting.
    conn->send_raw("BOARD 800 0\nBOARD_END 800\nLOGIN 0\n");
    conn.reset();  // closed right behind the answer
    // Gives both the answer and the close time to arrive while the client is not being stepped, so
    // that it finds them together.
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(pump(c, [&] { return !results.empty(); }));
    // A few more steps show that the callback is not run a second time when the lost connection is
    // dealt with.
    for (int i = 0; i < 5; ++i) c.step();
    // The answer said 0, yet the callback gets 24: a login on a connection that is already gone
    // must not look like a success to the game.
    EXPECT_EQ(results, std::vector<int>{24});
    EXPECT_FALSE(c.logged_in());
    EXPECT_EQ(OnlineClient::result_text(24), "Unknown errorcode 24");
}

TEST(OnlineService, AdminCommandsNeedTheTokenAndReachTheGame) {
    TempDir dir;
    ServiceProcess svc(dir);
    ASSERT_TRUE(svc.start());
    Player p(svc.address());
    ASSERT_TRUE(pump(p.client, [&] { return p.client.connected(); }));
    p.login("123456Kim");
    ASSERT_TRUE(pump(p.client, [&] { return p.client.logged_in(); }));

    RawConn admin = greeted(svc.port());
    const std::string a = std::string("ADMIN ") + kAdminToken + " ";
    // The number after ADMIN_OK tells how many players a command reached. With Kim as the only
    // player logged in, * gives 1 and an unknown name gives 0. The last two rows are refused for
    // their form although the token is right.
    const std::pair<std::string, std::string> commands[] = {
        {"ROOM 123456Kim Highscore_room", "ADMIN_OK 1"},
        {"PLAY * Explode_snd", "ADMIN_OK 1"},
        {"STOP 123456Kim Explode_snd", "ADMIN_OK 1"},
        {"RESTART nobody", "ADMIN_OK 0"},
        {"RESTART 123456Kim", "ADMIN_OK 1"},
        {"ROOM * ../etc", "ADMIN_ERR malformed"},
        {"SHUTDOWN", "ADMIN_ERR malformed"},
    };
    for (const auto& [cmd, answer] : commands) {
        admin.send_raw(a + cmd + "\n");
        EXPECT_EQ(admin.read_until("ADMIN_"), answer) << cmd;
    }
    // RESTART is the last accepted command sent to Kim, and messages on one connection arrive in
    // order. Once it is seen, the room and sound commands must have arrived as well.
    ASSERT_TRUE(pump(p.client, [&] { return p.host.restarts == 1; }));
    // Exactly one room: the refused path in the table above must not have been passed on to the
    // game.
    EXPECT_EQ(p.host.rooms, std::vector<std::string>{"Highscore_room"});
    EXPECT_EQ(p.host.played, std::vector<std::string>{"Explode_snd"});
    EXPECT_EQ(p.host.stopped, std::vector<std::string>{"Explode_snd"});

    admin.send_raw(a + "RESOURCES 123456Kim\n");
    EXPECT_EQ(admin.read_until("ADMIN_"), "ADMIN_OK 1");
    std::vector<std::string> names;
    for (;;) {
        std::optional<std::string> l;
        // The list comes from the game, so the client has to keep running while the admin side
        // reads. The wait of 1 ms per read keeps the pump from blocking on the admin connection.
        pump(p.client, [&] { return (l = admin.read_line(1ms)).has_value(); });
        ASSERT_TRUE(l.has_value()) << names.size();
        // The end marker is left out of names, so the count below compares the resource lines
        // alone.
        if (*l == "RES_END 123456Kim") break;
        names.push_back(*l);
    }
    EXPECT_EQ(names.size(), p.host.resources.size());
    EXPECT_EQ(names.front(), "RES 123456Kim Main_room");

    admin.send_raw(a + "BAN 123456Kim\n");
    EXPECT_EQ(admin.read_until("ADMIN_"), "ADMIN_OK 1");
    // A ban takes effect on a player who is already logged in, not only at the next login.
    ASSERT_TRUE(pump(p.client, [&] { return !p.client.logged_in(); }));
    p.login("123456Kim");
    // Two results: the first login and the refused one. The ban itself does not call the login
    // callback again.
    ASSERT_TRUE(pump(p.client, [&] { return p.results.size() == 2; }));
    EXPECT_EQ(p.results.back(), 7);

    RawConn intruder = greeted(svc.port());
    intruder.send_raw("ADMIN not-the-token ROOM * Main_room\n");
    EXPECT_EQ(intruder.read_until("ERR"), "ERR denied");
    EXPECT_TRUE(intruder.closed_by_peer());
    EXPECT_EQ(svc.log_text().find(kAdminToken), std::string::npos);
}

TEST(OnlineService, TwoHundredClientsAtOnce) {
    TempDir dir;
    // All clients come from one address, so both limits per address have to lie above 200.
    ServiceProcess svc(dir, "connections_per_address = 250\nnew_names_per_minute = 250\n");
    ASSERT_TRUE(svc.start());
    constexpr int kClients = 200;
    // Players live on the heap because their login callbacks and the clients vector hold pointers
    // to them; a vector of plain Players would move them as it grows.
    std::vector<std::unique_ptr<Player>> players;
    std::vector<OnlineClient*> clients;
    for (int i = 0; i < kClients; ++i) {
        players.push_back(std::make_unique<Player>(svc.address()));
        players.back()->high_score = i;
        clients.push_back(&players.back()->client);
    }
    auto all = [&](auto pred) {
        for (auto& p : players)
            if (!pred(*p)) return false;
        return true;
    };
    ASSERT_TRUE(pump(clients, [&] { return all([](Player& p) { return p.client.connected(); }); }, 15000ms));
    for (int i = 0; i < kClients; ++i) players[i]->login(std::to_string(100000 + i) + "P");
    // Each client has to end up with all 200 entries, so this also waits until the pushes caused
    // by the other players' submissions have reached everyone.
    ASSERT_TRUE(pump(clients, [&] { return all([](Player& p) { return p.client.entry_count(800) == kClients; }); },
                     20000ms));
    for (auto& p : players) EXPECT_EQ(p->results, std::vector<int>{0});
    const auto& first = *players.front();
    // Player i is named 100000 + i and submits i. The last one, 100199P with 199, therefore leads,
    // and 100000P with 0 is at position 199.
    EXPECT_EQ(first.client.entry_name(800, 0), "Guest_100199P");
    EXPECT_EQ(first.client.entry_score(800, 0), kClients - 1);
    EXPECT_EQ(first.client.position_of(800, "Guest_100000P"), kClients - 1);
}

TEST(OnlineService, BadSettingsStopTheServiceWithAMessage) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("settings-folder"));
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the service reads it.
    std::ofstream(dir.file("empty-boards.cfg")) << "leaderboards =\n";
    std::ofstream(dir.file("blank-boards.cfg")) << "leaderboards = , ,\n";
    // The second and third files do set the key, but to nothing or to bare separators; both must
    // count as naming no board.
    const std::pair<std::string, std::string> cases[] = {
        {"settings-folder", "is a directory"},
        {"empty-boards.cfg", "leaderboards must name at least one board"},
        {"blank-boards.cfg", "leaderboards must name at least one board"},
    };
    for (const auto& [file, message] : cases) {
        // Port 0 lets the system choose a free port, so that a port in use cannot be the reason
        // for the exit.
        auto run = run_service_to_exit(dir, {"--port", "0", "--db", dir.file("scores.db"), "--config", dir.file(file)});
        // Bad settings exit with 2, a damaged database with 1, so a caller can tell the two apart.
        EXPECT_EQ(run.status, 2) << file;
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("listening"), std::string::npos) << run.output;
    }
}

TEST(OnlineService, DamagedDatabaseStopsTheServiceAndIsLeftAsItIs) {
    struct Case {
        const char* where;
        double page_fraction;  // which page is overwritten, as a share of the file
    };
    const Case cases[] = {{"a page in the middle", 0.5}, {"the second page", 0.0}};
    for (const auto& k : cases) {
        TempDir dir;
        std::string db = dir.file("scores.db");
        ASSERT_TRUE(write_first_release_database(db, 3000));
        std::string bytes = file_bytes(db);
        std::size_t pages = bytes.size() / 4096;
        // With at least 5 pages the middle one has index 2 or more (5 * 0.5 cut down to 2), so the
        // two cases damage different pages.
        ASSERT_GT(pages, 4u);
        // A fraction of 0.0 stands for index 1, the second page. Page 0 holds the SQLite header
        // and stays intact, so the file still looks like a database and the damage has to be found
        // further in.
        std::size_t page = k.page_fraction == 0.0 ? 1 : static_cast<std::size_t>(pages * k.page_fraction);
        // Replaces 3000 bytes by 3000 others: the file keeps its size and page layout, and only
        // the content of one page is wrong.
        bytes.replace(page * 4096, 3000, std::string(3000, '\xff'));
        std::ofstream(db, std::ios::binary | std::ios::trunc) << bytes;

        auto run = run_service_to_exit(dir, {"--port", "0", "--db", db});
        EXPECT_EQ(run.status, 1) << k.where;
        EXPECT_NE(run.output.find("database " + db + " is damaged"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("restore " + db + " from a copy"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(".recover"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("listening"), std::string::npos) << run.output;
        // The service must not have written anything, since the message tells the operator to
        // restore or recover from this very file.
        EXPECT_EQ(file_bytes(db), bytes) << k.where;
    }
}

TEST(OnlineService, StorageErrorsAreLoggedAndAnsweredAsFailures) {
    TempDir dir;
    ServiceProcess svc(dir);
    ASSERT_TRUE(svc.start());
    RawConn player = greeted(svc.port());
    // This player logs in while the tables are still whole, so that the later submission gets as
    // far as the missing scores table.
    player.send_raw("LOGIN 123456Lou\nSUBMIT 800 10\n");
    ASSERT_EQ(player.read_until("SUBMIT_"), "SUBMIT_OK 800 10");

    // A failed ban look-up is no "not banned": the login fails.
    ASSERT_TRUE(run_sql(dir.file("scores.db"), "DROP TABLE bans;"));
    RawConn other = greeted(svc.port());
    other.send_raw("LOGIN 123456Max\n");
    EXPECT_EQ(other.read_until("LOGIN"), "LOGIN 13");
    EXPECT_NE(svc.log_text().find("no such table: bans"), std::string::npos) << svc.log_text();

    ASSERT_TRUE(run_sql(dir.file("scores.db"), "DROP TABLE scores;"));
    player.send_raw("SUBMIT 800 20\n");
    EXPECT_EQ(player.read_until("SUBMIT_"), "SUBMIT_ERR 800 storage");
    EXPECT_NE(svc.log_text().find("no such table: scores"), std::string::npos) << svc.log_text();
}

TEST(OnlineService, ASubmissionToALargeBoardReadsNoMoreThanToASmallOne) {
    TempDir dir;
    // Written before the service starts, so that it opens a database that is already large.
    ASSERT_TRUE(write_first_release_database(dir.file("scores.db"), 500000));
    ServiceProcess svc(dir);
    ASSERT_TRUE(svc.start());
    RawConn c = greeted(svc.port());
    c.send_raw("LOGIN 123456Ned\n");
    ASSERT_EQ(c.read_until("LOGIN", 10000ms), "LOGIN 0");
    // rchar counts the bytes asked for through read calls even when the page cache supplies them,
    // so a cached file cannot hide a scan. Taken after the login, it leaves out the cost of
    // opening and of the first board.
    long long before = process_io(svc.pid(), "rchar");
    ASSERT_GE(before, 0);
    constexpr int kSubmissions = 200;
    for (int k = 1; k <= kSubmissions; ++k) {
        // Each score beats the one before, so each submission really changes the stored best and
        // its rank.
        c.send_raw("SUBMIT 800 " + std::to_string(k) + "\n");
        ASSERT_EQ(c.read_until("SUBMIT_", 10000ms), "SUBMIT_OK 800 " + std::to_string(k));
    }
    long long read = process_io(svc.pid(), "rchar") - before;
    // The rank index of 500,000 scores is megabytes: a submission must not look over it.
    EXPECT_LT(read, kSubmissions * 64 * 1024) << read;
}

namespace {

// Sends `text` a byte at a time, a byte every 100 ms, and returns the first line the service
// answers with; nothing when it neither answered nor closed within the bound.
std::optional<std::string> trickle(RawConn& c, const std::string& text, std::chrono::milliseconds bound = 10000ms) {
    auto deadline = Clock::now() + bound;
    for (std::size_t k = 0; Clock::now() < deadline; ++k) {
        // The index wraps round, so the text is repeated until the service reacts. A text without
        // a newline thus never completes a line.
        c.send_raw(std::string(1, text[k % text.size()]));
        // This wait also sets the pace of one byte per 100 ms. The line is looked for before the
        // end of the stream, so that an answer sent just before closing is not missed.
        if (auto l = c.read_line(100ms)) return l;
        if (c.at_eof()) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

TEST(OnlineService, AConnectionWithoutAHandshakeOrWholeMessagesIsClosed) {
    TempDir dir;
    // Both limits are short enough to be passed while bytes are still coming in from trickle.
    ServiceProcess svc(dir, "handshake_timeout = 1\nidle_timeout = 2\n");
    ASSERT_TRUE(svc.start());
    RawConn silent = RawConn::to(svc.port());
    EXPECT_EQ(silent.read_until("ERR", 10000ms), "ERR handshake timeout");
    EXPECT_TRUE(silent.closed_by_peer());

    RawConn slow_hello = RawConn::to(svc.port());
    // The 19 characters take 1.9 s at trickle's pace, so the limit of 1 s runs out before the text
    // is even sent once. Steady bytes must not extend it.
    EXPECT_EQ(trickle(slow_hello, "HELLO flarnwick 1 1"), "ERR handshake timeout");

    // A line that grows a byte at a time is no activity, however many bytes come.
    RawConn slow_line = greeted(svc.port());
    // The 31 characters take about 3.1 s, past the idle limit of 2 s. The handshake is done here,
    // so the answer names the other limit.
    EXPECT_EQ(trickle(slow_line, "PING abcdefghijklmnopqrstuvwxyz"), "ERR idle");
    EXPECT_TRUE(slow_line.closed_by_peer());
}

TEST(OnlineService, ConnectionsPerAddressAreLimitedAndAFullServiceMakesRoom) {
    TempDir dir;
    ServiceProcess svc(dir, "max_connections = 6\nconnections_per_address = 4\n");
    ASSERT_TRUE(svc.start());
    std::vector<RawConn> silent;
    // Four connections that say nothing fill the limit for this address and, without a handshake,
    // are the ones that may be given up later.
    for (int k = 0; k < 4; ++k) silent.push_back(RawConn::to(svc.port(), "127.0.0.1"));
    RawConn fifth = RawConn::to(svc.port(), "127.0.0.1");
    EXPECT_EQ(fifth.read_until("ERR"), "ERR busy");  // over the limit of its address
    EXPECT_TRUE(fifth.closed_by_peer());

    std::vector<RawConn> players;
    for (int k = 0; k < 2; ++k) {
        // A second address keeps the limit of 4 per address out of play. With the four silent
        // connections, these two logged-in players fill all 6 places.
        players.push_back(RawConn::to(svc.port(), "127.0.0.2"));
        players.back().send_raw("HELLO flarnwick 1 1\nLOGIN 12345" + std::to_string(k) + "Pat\n");
        ASSERT_EQ(players.back().read_until("LOGIN"), "LOGIN 0");
    }
    // Six of six slots are taken: the oldest connection without a handshake makes room.
    RawConn newcomer = RawConn::to(svc.port(), "127.0.0.3");
    newcomer.send_raw("HELLO flarnwick 1 1\n");
    EXPECT_EQ(newcomer.read_line(), "WELCOME 1");
    EXPECT_EQ(silent[0].read_until("ERR"), "ERR busy");
    EXPECT_TRUE(silent[0].closed_by_peer());
    // The players stay, and so do the other connections.
    for (auto& p : players) {
        p.send_raw("PING still_here\n");
        EXPECT_EQ(p.read_line(), "PONG still_here");
    }
    // Silence alone would not tell an open connection from a closed one. The read gives an ERR or
    // a close time to show, and at_eof then confirms that just the oldest was given up.
    EXPECT_FALSE(silent[1].read_line(200ms).has_value());
    EXPECT_FALSE(silent[1].at_eof());
}

TEST(OnlineService, RunningOutOfDescriptorsIsLoggedOnceAndServedAgainWhenConnectionsClose) {
    TempDir dir;
    ServiceProcess svc(dir, "max_connections = 1000\nconnections_per_address = 1000\n");
    // A low open-file limit, much of it taken before the service starts, so that accept runs out.
    svc.in_child = [] {
        rlimit low{64, 64};
        setrlimit(RLIMIT_NOFILE, &low);
        for (int k = 0; k < 40; ++k) (void)!::open("/dev/null", O_RDONLY);
    };
    ASSERT_TRUE(svc.start());
    EXPECT_NE(svc.log_text().find("max_connections 1000 does not fit the open-file limit of 64: lowered to 32"),
              std::string::npos)
        << svc.log_text();
    std::vector<RawConn> crowd;
    // More connections than there are descriptors left. On the client side they still succeed,
    // because the kernel completes them in the listen queue before the service accepts them.
    for (int k = 0; k < 45; ++k) {
        crowd.push_back(RawConn::to(svc.port()));
        crowd.back().send_raw("HELLO flarnwick 1 1\n");
    }
    std::this_thread::sleep_for(1500ms);  // long enough for thousands of passes
    std::string log = svc.log_text();
    // A service that logged each failed accept would write far more than 8 lines in this time.
    EXPECT_LE(svc.log_lines(), 8) << log.substr(0, 2000);
    EXPECT_NE(log.find("accept failed: Too many open files"), std::string::npos) << log.substr(0, 2000);

    // Closing the crowd gives the descriptors back; the service has to start accepting again by
    // itself.
    crowd.clear();
    RawConn honest = RawConn::to(svc.port());
    honest.send_raw("HELLO flarnwick 1 1\nLOGIN 123456Quin\n");
    EXPECT_EQ(honest.read_until("WELCOME", 5000ms), "WELCOME 1");
    EXPECT_EQ(honest.read_until("LOGIN", 5000ms), "LOGIN 0");
}

TEST(OnlineService, MessagesWaitingForPlayersWhoDoNotReadAreBoundedAcrossConnections) {
    TempDir dir;
    ASSERT_TRUE(write_first_release_database(dir.file("scores.db"), 10000));
    // A large board makes each push big against the queue limit of 2 MB. The two limits per
    // address are raised so that all 31 connections can log in.
    ServiceProcess svc(dir, "max_queued_mb = 2\nboard_size = 10000\nconnections_per_address = 100\nnew_names_per_minute = 100\n");
    ASSERT_TRUE(svc.start());
    // These players log in and then read nothing, so the boards meant for them pile up in the
    // service.
    std::vector<RawConn> sleepers;
    for (int k = 0; k < 30; ++k) {
        sleepers.push_back(RawConn::to(svc.port(), nullptr, 4096));
        sleepers.back().send_raw("HELLO flarnwick 1 1\nLOGIN " + std::to_string(200000 + k) + "Zed\n");
    }
    RawConn submitter = greeted(svc.port());
    submitter.send_raw("LOGIN 123456Rita\n");
    ASSERT_EQ(submitter.read_until("LOGIN", 10000ms), "LOGIN 0");
    long long most_kb = 0;
    auto deadline = Clock::now() + 30s;
    // The score rises with each round, so each submission is a new best that changes the board and
    // has to be pushed to the sleepers.
    for (int score = 100000; Clock::now() < deadline; ++score) {
        submitter.send_raw("SUBMIT 800 " + std::to_string(score) + "\n");
        ASSERT_EQ(submitter.read_until("SUBMIT_", 10000ms), "SUBMIT_OK 800 " + std::to_string(score));
        // Keeps the highest value seen, since memory may already have been given back by the time
        // the loop ends.
        most_kb = std::max(most_kb, process_status_kb(svc.pid(), "VmRSS"));
        if (count_of(svc.log_text(), "passed max_queued_mb") >= 20) break;
        std::this_thread::sleep_for(20ms);
    }
    // Each board push is some 250 kB; shared by the connections, it is held once.
    EXPECT_GE(count_of(svc.log_text(), "passed max_queued_mb"), 20);
    // One copy per connection would cost about 30 * 250 kB = 7.5 MB for a single push, so repeated
    // pushes would soon pass 100 MB.
    EXPECT_LT(most_kb, 100 * 1024);
    // The player who does read must still be served after the others have been over the limit.
    submitter.send_raw("PING after\n");
    EXPECT_EQ(submitter.read_until("PONG", 10000ms), "PONG after");
}

TEST(OnlineService, SubmissionsOfOnePassAreCommittedTogetherBeforeTheyAreAnswered) {
    TempDir dir;
    ServiceProcess svc(dir);
    ASSERT_TRUE(svc.start());
    RawConn c = greeted(svc.port());
    c.send_raw("LOGIN 123456Sam\n");
    ASSERT_EQ(c.read_until("LOGIN"), "LOGIN 0");
    // A missing write-ahead log counts as 0 bytes, so the difference taken later also works if
    // none exists yet.
    auto wal_bytes = [&] {
        std::error_code ec;
        auto n = std::filesystem::file_size(dir.file("scores.db-wal"), ec);
        return ec ? 0 : static_cast<long long>(n);
    };
    long long wal_before = wal_bytes();
    std::string burst;
    for (int score = 1; score <= 100; ++score) burst += "SUBMIT 800 " + std::to_string(score) + "\n";
    c.send_raw(burst);  // one read of the service, one transaction
    std::optional<std::string> last;
    // All hundred answers are read, one per submission; the last must carry the final best score.
    for (int k = 0; k < 100; ++k) last = c.read_until("SUBMIT_");
    ASSERT_EQ(last, "SUBMIT_OK 800 100");
    // Killed rather than stopped, so that no orderly shutdown can empty the log before it is
    // measured or save scores that were answered but not committed.
    svc.kill_now();
    // A hundred commits would have written the changed pages a hundred times over.
    EXPECT_LT(wal_bytes() - wal_before, 20 * 4096);

    ASSERT_TRUE(svc.start());
    RawConn again = greeted(svc.port());
    again.send_raw("LOGIN 654321Tess\n");
    // The board sent at Tess's login has Sam's 100 on top, so the answered submission survived the
    // kill.
    EXPECT_EQ(again.read_until("ENTRY"), "ENTRY Guest_123456Sam 100");
}

TEST(OnlineService, TheSha256OfLoginKeysMatchesTheStandardVectors) {
    auto hex = [](const std::string& digest) {
        static const char* digits = "0123456789abcdef";
        std::string out;
        // unsigned char matters here: a plain char may be negative from 0x80 on, and the shift
        // would then give a negative index. 0xe3 becomes "e3".
        for (unsigned char ch : digest) out += {digits[ch >> 4], digits[ch & 15]};
        return out;
    };
    // The lengths reach different padding paths. 56 bytes plus the marker byte and the 8 length
    // bytes make 65, one too many for a 64-byte block, so a second block is needed. 1000 bytes are
    // 15 full blocks and 40 bytes over.
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto& [text, digest] : cases) EXPECT_EQ(hex(scores::sha256(text)), digest) << text.size();
}

TEST(OnlineService, ALoginKeyBindsANameToItsPlayer) {
    TempDir dir;
    ServiceProcess svc(dir);
    ASSERT_TRUE(svc.start());
    const std::string key = "Kay-secret_0123456789abcdef";
    RawConn first = greeted(svc.port()), second = greeted(svc.port());
    struct Case {
        RawConn* conn;
        std::string login;
        const char* answer;
    };
    // The order matters: the first row creates the binding that the others run into, and the last
    // one logs the name in on the second connection while the first still holds it.
    const Case cases[] = {
        {&first, "111111Kay " + key, "LOGIN 0"},               // first login with a key binds the name
        {&second, "111111Kay", "LOGIN 1"},                     // a bound name needs its key
        {&second, "111111Kay Someone-else_0123456789", "LOGIN 3"},  // and the right one
        {&second, "111111Kay " + key, "LOGIN 0"},              // the right key takes the name over
    };
    for (const auto& k : cases) {
        k.conn->send_raw("LOGIN " + k.login + "\n");
        EXPECT_EQ(k.conn->read_until("LOGIN"), k.answer) << k.login;
    }
    // The connection that loses the name is told so with the same code 5 that a double login gets.
    EXPECT_EQ(first.read_until("LOGGED_OUT"), "LOGGED_OUT 5");
    // Losing the name ends the login but not the connection: submissions are refused while PING is
    // still answered.
    first.send_raw("SUBMIT 800 5\nPING still_connected\n");
    EXPECT_EQ(first.read_until("SUBMIT_"), "SUBMIT_ERR 800 not_logged_in");
    EXPECT_EQ(first.read_until("PONG"), "PONG still_connected");
    second.send_raw("SUBMIT 800 9\n");
    EXPECT_EQ(second.read_until("SUBMIT_"), "SUBMIT_OK 800 9");

    // A name logged in without a key keeps today's rule: a second login of it gets 5.
    RawConn third = greeted(svc.port()), fourth = greeted(svc.port());
    third.send_raw("LOGIN 222222Lee\n");
    ASSERT_EQ(third.read_until("LOGIN"), "LOGIN 0");
    // Offering a key does not take over a name that was logged in without one, nor does it bind
    // the name on the way.
    fourth.send_raw("LOGIN 222222Lee Lee-secret_0123456789\n");
    EXPECT_EQ(fourth.read_until("LOGIN"), "LOGIN 5");

    // The binding survives a restart, and the key is neither logged nor stored in the clear.
    svc.stop();
    EXPECT_EQ(svc.log_text().find(key), std::string::npos);
    EXPECT_EQ(file_bytes(dir.file("scores.db")).find(key), std::string::npos);
    ASSERT_TRUE(svc.start());
    RawConn later = greeted(svc.port());
    // Both logins go over one connection: a refused one must leave it usable, and the answers have
    // to come in the order of the requests.
    later.send_raw("LOGIN 111111Kay\nLOGIN 111111Kay " + key + "\n");
    EXPECT_EQ(later.read_until("LOGIN"), "LOGIN 1");
    EXPECT_EQ(later.read_until("LOGIN"), "LOGIN 0");
}

TEST(OnlineService, ADatabaseOfTheFirstReleasesOpensKeepsItsScoresAndTakesKeys) {
    TempDir dir;
    ASSERT_TRUE(write_first_release_database(dir.file("scores.db"), 50));
    ServiceProcess svc(dir);
    ASSERT_TRUE(svc.start());
    RawConn c = greeted(svc.port());
    c.send_raw("LOGIN 100007P\n");  // a stored player, never bound: logs in as before
    // The board arrives ahead of the login answer, so it has to be read first. Its count of 50
    // shows that all the old scores were kept.
    EXPECT_EQ(c.read_until("BOARD "), "BOARD 800 50");
    EXPECT_EQ(c.read_until("LOGIN"), "LOGIN 0");
    // The logout comes first because a second login on the same connection would get 6. The login
    // with a key then binds the old name.
    c.send_raw("LOGOUT\nLOGIN 100007P Old-player_0123456789\n");
    EXPECT_EQ(c.read_until("LOGIN"), "LOGIN 0");
    RawConn other = greeted(svc.port());
    other.send_raw("LOGIN 100007P\n");
    // The name is both bound and still logged in on the other connection. The missing key decides,
    // giving 1 and not 5.
    EXPECT_EQ(other.read_until("LOGIN"), "LOGIN 1");
}

TEST(OnlineService, NewNamesFromOneAddressAreLimitedPerMinute) {
    TempDir dir;
    ServiceProcess svc(dir, "new_names_per_minute = 3\n");
    ASSERT_TRUE(svc.start());
    struct Case {
        const char* from;
        const char* name;
        const char* answer;
    };
    // The rows share one running count and must stay in order: three new names use up the limit,
    // the fourth gets 4, and 100001New still gets in because it is known by then.
    const Case cases[] = {
        {"127.0.0.1", "100001New", "LOGIN 0"}, {"127.0.0.1", "100002New", "LOGIN 0"},
        {"127.0.0.1", "100003New", "LOGIN 0"}, {"127.0.0.1", "100004New", "LOGIN 4"},  // a fourth new name
        {"127.0.0.1", "100001New", "LOGIN 0"},  // a known name is no new one
        {"127.0.0.2", "100005New", "LOGIN 0"},  // another address has its own count
    };
    for (const auto& k : cases) {
        RawConn c = RawConn::to(svc.port(), k.from);
        c.send_raw(std::string("HELLO flarnwick 1 1\nLOGIN ") + k.name + "\n");
        EXPECT_EQ(c.read_until("LOGIN"), k.answer) << k.from << " " << k.name;
        c.send_raw("LOGOUT\n");
        // Waits until the logout has been carried out. Otherwise the second login of 100001New
        // could find the name still held and get 5.
        c.read_until("LOGGED_OUT");
    }
}
