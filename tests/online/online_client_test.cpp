// The online client on its own and against a scripted service: texts, reads
// from an empty copy, harmless calls before set-up, address parsing, message
// framing, and what it makes of a service that misbehaves.
#include <gtest/gtest.h>

#include "online_client.hpp"
#include "online_test_support.hpp"
#include "protocol/scores_protocol.hpp"
#include "scripted_service.hpp"

using services::OnlineClient;
using online_test::RecordingHost;

TEST(OnlineResultText, KnownCodesHaveTheGameTexts) {
    const std::pair<int, const char*> cases[] = {
        {1, "A password is required when logging in to an account!"},
        {2, "You can't login with a password when the account doesn't exists. Please register first!"},
        {3, "Wrong password!"},
        {4, "Player limit is reached!"},
        {5, "You can't login twice with the same name!"},
        {7, "You have been banned from this game! (contact admin/developer for more info)"},
        {11, "Username contains invalid characters"},
        {12, "The username has already been used in the highscores"},
        {13, "Could not connect to server"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(OnlineClient::result_text(code), text) << code;
    // Code 8 is checked by two fragments only, so the rest of its wording is free to change
    // without touching this test.
    EXPECT_NE(OnlineClient::result_text(8).find("banned"), std::string::npos);
    EXPECT_NE(OnlineClient::result_text(8).find("web site"), std::string::npos);
}

TEST(OnlineResultText, OtherCodesAreUnknownErrorcodes) {
    // Code 6 stands in neither this list nor the one above; it turns up further down as a login
    // answer. The -1 checks that the sign is kept: "Unknown errorcode -1".
    for (int code : {9, 10, 14, 24, 99, -1})
        EXPECT_EQ(OnlineClient::result_text(code), "Unknown errorcode " + std::to_string(code));
}

TEST(OnlineClientNeverSetUp, QueriesAnswerFromAnEmptyCopy) {
    // There is no initialise call here, so every query has to answer without a host to turn to.
    OnlineClient c;
    EXPECT_FALSE(c.logged_in());
    EXPECT_FALSE(c.connected());
    EXPECT_FALSE(c.responding());
    EXPECT_EQ(c.login_count(), 0);
    EXPECT_EQ(c.ping(), -1);
    EXPECT_EQ(c.status(), 0);
    EXPECT_EQ(c.entry_count(800), 0);
    EXPECT_EQ(c.position_of(800, "Guest_123456Bob"), 0);  // undefined board: 0, not -1
    EXPECT_EQ(c.entry_name(800, 0), "");
    EXPECT_EQ(c.entry_score(800, 0), 0);
}

TEST(OnlineClientNeverSetUp, LogoutStepAndLoginAreHarmless) {
    RecordingHost host;
    OnlineClient c;
    c.initialise(true, host);
    int calls = 0;
    c.logout();
    c.set_login_name("123456Bob");
    // The callback must stay silent altogether: not even code 13, the text for a failed
    // connection, may reach it when no service was ever set up.
    c.login_guest([&](int) { ++calls; });
    for (int i = 0; i < 3; ++i) c.step();
    c.network_event();
    c.logout();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.fatals.empty());
}

TEST(OnlineClientNeverSetUp, SubmitWhileLoggedOutIsDroppedQuietly) {
    RecordingHost host;
    OnlineClient c;
    c.initialise(true, host);
    c.submit(800, 10);
    EXPECT_TRUE(host.messages.empty());
    // The log line is the only trace of the dropped score; the player sees no message.
    EXPECT_FALSE(host.logs.empty());
}

TEST(OnlineClientInitialise, HostThatIsNotPersistentIsAFatalError) {
    RecordingHost host;
    OnlineClient c;
    c.initialise(false, host);
    EXPECT_EQ(host.fatals.size(), 1u);
    // A second host and client keep the fatal error recorded above out of this check.
    RecordingHost good;
    OnlineClient d;
    d.initialise(true, good);
    EXPECT_TRUE(good.fatals.empty());
}

TEST(OnlineClientAddress, AcceptsHostAndOptionalPort) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    // A missing port becomes 25500. Brackets part an IPv6 host from its port and are not kept in
    // the host, while a bare "::1" is taken whole as the host. Ports 0 and 70000 lie outside 1 to
    // 65535, and a colon with nothing after it is refused rather than given the default port.
    const Case cases[] = {
        {"127.0.0.1:25500", true, "127.0.0.1", 25500},
        {"scores.example.net", true, "scores.example.net", 25500},
        {"localhost:4000", true, "localhost", 4000},
        {"[::1]:26000", true, "::1", 26000},
        {"::1", true, "::1", 25500},
        {"host:0", false, "", 0},
        {"host:70000", false, "", 0},
        {"host:", false, "", 0},
        {"", false, "", 0},
        {"bad host", false, "", 0},
        {"a;rm -rf /", false, "", 0},
    };
    for (const auto& k : cases) {
        // Each case gets a fresh client, so a refused address is compared with the default and not
        // with one accepted in an earlier round.
        OnlineClient c;
        EXPECT_EQ(c.set_address(k.text), k.ok) << k.text;
        if (k.ok) {
            EXPECT_EQ(c.host(), k.host) << k.text;
            EXPECT_EQ(c.port(), k.port) << k.text;
        } else {
            EXPECT_EQ(c.host(), "127.0.0.1") << k.text;  // unchanged default
        }
    }
}

TEST(ScoresProtocolSplit, RejectsEmptyTokensAndUnprintableBytes) {
    EXPECT_EQ(services::proto::split("LOGIN Bob")->size(), 2u);
    // A hex escape swallows every hex digit that follows it, so "\x01ob" works only because 'o' is
    // not one; a letter from a to f there would change the byte. The last text holds a two-byte
    // UTF-8 letter, both bytes above printable ASCII.
    for (const char* bad : {"", " LOGIN", "LOGIN ", "LOGIN  Bob", "LOGIN\tBob", "LOGIN B\x01ob", "LOGIN B\xc3\xa9"})
        EXPECT_FALSE(services::proto::split(bad)) << bad;
}

TEST(ScoresProtocolNames, LoginNamesAreTheCleanedFormWithTheirDigits) {
    EXPECT_TRUE(services::proto::is_login_name("123456Bob_99"));
    EXPECT_TRUE(services::proto::is_login_name("1234561234567890"));  // 16
    for (const char* bad : {"", "12345612345678901", "Bob!", "B b", "Bo-b", "Guest.1"})
        EXPECT_FALSE(services::proto::is_login_name(bad)) << bad;
}

TEST(ScoresProtocolNames, LoginKeysAreSixteenToSixtyFourNameCharactersOrDashes) {
    EXPECT_TRUE(services::proto::is_login_key("abcdEFGH0123_-xy"));  // 16
    EXPECT_TRUE(services::proto::is_login_key(std::string(64, 'k')));
    // Lengths 15 and 65 lie one step outside the limits. The other two have 16 and 17 characters,
    // an allowed length, so only the dot and the space can be the reason for refusing them.
    for (const std::string& bad : {std::string(15, 'k'), std::string(65, 'k'), std::string("abcdEFGH0123_-x."),
                                  std::string("abcdEFGH 0123_-xy")})
        EXPECT_FALSE(services::proto::is_login_key(bad)) << bad;
}

TEST(ScoresProtocolFramer, SplitsLinesAndFlagsOverlongOnes) {
    services::proto::LineFramer f;
    // The six bytes hold one whole line and the start of a second. The carriage return is dropped
    // with the newline, and "B" stays buffered until the next append completes it as "B 2".
    f.append("A 1\r\nB", 6);
    EXPECT_EQ(f.next(), "A 1");
    EXPECT_FALSE(f.next());
    f.append(" 2\n", 3);
    EXPECT_EQ(f.next(), "B 2");

    services::proto::LineFramer g;
    // With no newline in sight the framer can't wait for ever: once the unfinished line is past
    // the limit it reports overflow and gives out nothing.
    std::string big(services::proto::kMaxLine + 10, 'x');
    g.append(big.data(), big.size());
    EXPECT_FALSE(g.next());
    EXPECT_TRUE(g.overflow());

    services::proto::LineFramer h;
    // The limit counts the line without its newline, so kMaxLine characters plus the terminator
    // still pass.
    std::string exact(services::proto::kMaxLine, 'y');
    exact += '\n';
    h.append(exact.data(), exact.size());
    EXPECT_EQ(h.next()->size(), services::proto::kMaxLine);
    EXPECT_FALSE(h.overflow());
}

TEST(ScoresProtocolFramer, TakingLinesOutMovesFewerBytesThanItTakesOut) {
    // One long append, as a burst from the network arrives, then the lines taken out one by one.
    services::proto::LineFramer f;
    // Each line is 11 bytes, so the loop stops at 381301 lines, 4194311 bytes, the first multiple
    // of 11 at or past 4 MiB. Only whole lines are added, which makes the division by 11 below
    // exact.
    std::string burst;
    while (burst.size() < (4u << 20)) burst += "PONG 12345\n";
    f.append(burst.data(), burst.size());
    std::size_t lines = 0;
    while (f.next()) ++lines;
    EXPECT_EQ(lines, burst.size() / 11);
    // Shifting the remaining bytes down after every line would move megabytes for each 11 taken
    // out, and the total would grow with the square of the burst. This bound allows at most one
    // byte moved for each byte received.
    EXPECT_LE(f.moved(), burst.size());
    EXPECT_EQ(f.buffered(), 0u);
}

TEST(ScoresProtocolNumbers, ParseWholeNumbersOnly) {
    EXPECT_EQ(services::proto::parse_int("0"), 0);
    EXPECT_EQ(services::proto::parse_int("-12"), -12);
    EXPECT_EQ(services::proto::parse_int("999999999999999"), 999999999999999);
    // The last text has 19 digits and would still fit a signed 64-bit integer, so the parser's
    // limit is tighter than that type's. The lone "-" shows that a sign needs at least one digit.
    for (const char* bad : {"", "-", "+1", "1.5", "1e3", "0x10", "1234567890123456789"})
        EXPECT_FALSE(services::proto::parse_int(bad)) << bad;
}

// What goes wrong with the service reaches the game as a warning; the everyday traffic does not.
TEST(OnlineClientWarnings, RefusalsAndServiceErrorsAreWarnings) {
    struct Case {
        const char* sent;
        const char* warning;  // nullptr: none
    };
    const Case cases[] = {
        {"SUBMIT_ERR 800 storage\n", "online: submission to board 800 refused: storage"},
        {"ERR shutting_down\n", "online: the service reported an error: shutting_down"},
        {"PONG 1\n", nullptr},
    };
    for (const Case& k : cases) {
        scripted::Connected c;
        ASSERT_TRUE(c.ok);
        ASSERT_TRUE(c.log_in("123456Ann", nullptr));
        c.service.send(k.sent);
        // Lines are handled in the order sent, so the sound being played proves that the line
        // before it was dealt with. The wait also ends on a lost connection, after which the sound
        // might never come.
        c.service.send("CMD PLAY Marker_snd\n");
        scripted::until(c.pump, [&] { return !c.host.played.empty() || !c.client.connected(); });
        // The extra steps leave room for a late or repeated warning, which the comparison with a
        // list of exactly one would then catch.
        for (int s = 0; s < 10; ++s) c.client.step();
        if (k.warning) {
            EXPECT_EQ(c.host.warnings, std::vector<std::string>{k.warning}) << k.sent;
        } else {
            EXPECT_TRUE(c.host.warnings.empty()) << k.sent;
        }
    }
}

TEST(OnlineClientFlood, AStepTakesInABoundedShareAndTheRestWaitsForTheNextSteps) {
    scripted::Connected c;
    ASSERT_TRUE(c.ok);
    std::string flood;
    for (int k = 0; k < 300000; ++k) flood += "PONG 1\n";
    flood += "CMD PLAY Marker_snd\n";
    c.service.widen_send_buffer(8 << 20);
    // Nothing steps the client during this call, so a blocking send could wait for ever on a full
    // socket. The flood is 2100020 bytes: 300000 lines of 7 and a marker of 20. Whatever the
    // kernel doesn't take now is sent from the loop below.
    std::size_t sent = c.service.send_nonblocking(flood);
    ASSERT_GT(sent, 2 * OnlineClient::kMaxBufferedIn) << "the kernel must hold a flood for one step";

    int steps = 0;
    // The marker is the flood's last line, so hearing it means that all the lines before it were
    // taken in. The step limit keeps a stuck client from hanging the test.
    while (c.host.played.empty() && steps < 100000) {
        c.client.step();
        ++steps;
        auto intake = c.client.last_step_intake();
        ASSERT_LE(intake.bytes, OnlineClient::kMaxBufferedIn) << "step " << steps;
        ASSERT_LE(intake.lines, OnlineClient::kMaxLinesPerStep) << "step " << steps;
        if (sent < flood.size()) sent += c.service.send_nonblocking(flood.substr(sent));
    }
    EXPECT_EQ(c.host.played, std::vector<std::string>{"Marker_snd"});
    // Fewer steps than this would mean that some step took in more lines than its share.
    EXPECT_GE(steps, 300000 / OnlineClient::kMaxLinesPerStep);
    EXPECT_TRUE(c.client.connected());
}

TEST(OnlineClientAgainstScriptedService, EntriesOutsideTheProtocolsNamesAndScoresAreMalformed) {
    const std::string sixteen = "Guest_1234561234567890";
    const std::string bad_entries[] = {
        "Guest_12345~#Hash 10",
        "Guest_" + std::string(52, 'a') + " 10",
        "Guest_" + std::string(58, 'a') + " 10",
        sixteen + "1 10",  // a login name of 17
        "Player9 3",
        "Guest_ 3",
        "guest_123456Ann 3",
        "Guest_123456Ann 999999999999999999",
        "Guest_123456Ann 1000000000000000",
        "Guest_123456Ann -5",
    };
    for (const auto& entry : bad_entries) {
        scripted::Connected c;
        ASSERT_TRUE(c.ok);
        // The first entry is valid on purpose: the count of 0 checked below shows that one
        // malformed entry keeps the whole board out, not just its own line.
        c.service.send("BOARD 800 2\nENTRY Guest_123456Bob 10\nENTRY " + entry + "\nBOARD_END 800\n");
        EXPECT_EQ(c.service.next_line(c.pump, "ERR "), "ERR malformed") << entry;
        EXPECT_FALSE(c.client.connected()) << entry;
        EXPECT_EQ(c.client.entry_count(800), 0) << entry;
        EXPECT_TRUE(c.host.logged("malformed")) << entry;
    }

    // The limits themselves are whole entries.
    scripted::Connected c;
    ASSERT_TRUE(c.ok);
    std::vector<int> results;
    ASSERT_TRUE(c.log_in("123456Bob", &results));
    // The score of fifteen nines is the largest allowed, one below the 1000000000000000 refused
    // above. The other entry has the shortest name, a single character, and the lowest score, 0.
    c.service.send("BOARD 800 2\nENTRY " + sixteen + " 999999999999999\nENTRY Guest_1 0\nBOARD_END 800\n");
    ASSERT_TRUE(scripted::until(c.pump, [&] { return c.client.entry_count(800) == 2; }));
    EXPECT_EQ(c.client.entry_score(800, 0), 999999999999999);
    EXPECT_EQ(c.client.entry_name(800, 1), "Guest_1");
    EXPECT_TRUE(c.client.connected());
}

// Sends a sound command behind what was sent before and steps until it is carried out, so that
// everything before it has been handled.
static bool handled_so_far(scripted::Connected& c) {
    // Without clearing, a sound played earlier would end the wait at once and prove nothing about
    // the lines just sent.
    c.host.played.clear();
    c.service.send("CMD PLAY Sync_snd\n");
    return scripted::until(c.pump, [&] { return !c.host.played.empty(); });
}

TEST(OnlineClientAgainstScriptedService, LoginAnswersThatNoLoginAskedForAreDropped) {
    scripted::Connected c;
    ASSERT_TRUE(c.ok);
    std::vector<int> results;
    ASSERT_TRUE(c.log_in("123456Ann", &results));
    ASSERT_TRUE(handled_so_far(c));
    EXPECT_EQ(results, std::vector<int>{0});

    // A stray 0 could count as a second login and a stray 99 could put an error text before the
    // player, so the count, the messages and the results are each checked.
    c.service.send("LOGIN 0\nLOGIN 99\nLOGIN 6\n");
    ASSERT_TRUE(handled_so_far(c));
    EXPECT_EQ(results, std::vector<int>{0});
    EXPECT_EQ(c.client.login_count(), 1);
    EXPECT_TRUE(c.host.messages.empty());
    EXPECT_TRUE(c.host.logged("login answer 99 with no login asked for"));
    EXPECT_TRUE(c.client.logged_in());

    // A login asked for while logged in still gets its answer.
    c.client.login_guest([&](int r) { results.push_back(r); });
    // The request has to reach the service before the answer is sent; an answer that came first
    // would be dropped like those above.
    EXPECT_FALSE(c.service.next_line(c.pump, "LOGIN ").empty());
    c.service.send("LOGIN 6\n");
    ASSERT_TRUE(handled_so_far(c));
    EXPECT_EQ(results, (std::vector<int>{0, 6}));
}

TEST(OnlineClientAgainstScriptedService, NoSecondLoginGoesOutWhileOneAwaitsItsAnswer) {
    scripted::Connected c;
    ASSERT_TRUE(c.ok);
    std::vector<int> results;
    c.client.set_login_name("123456Ann");
    for (int k = 0; k < 3; ++k) {  // the periodic retry and a tap on the panel before the answer
        c.client.login_guest([&](int r) { results.push_back(r); });
        ASSERT_TRUE(handled_so_far(c));
    }
    c.service.read_some();
    EXPECT_EQ(c.service.count_lines("LOGIN "), 1);
    c.service.send("BOARD 800 0\nBOARD_END 800\nLOGIN 0\n");
    ASSERT_TRUE(handled_so_far(c));
    // Three callbacks were handed over but a single answer came, and it is reported once, not once
    // for each attempt.
    EXPECT_EQ(results, std::vector<int>{0});
    EXPECT_TRUE(c.client.logged_in());
    EXPECT_EQ(c.client.login_count(), 1);
}

TEST(OnlineClientAgainstScriptedService, ALoginLeftUnansweredIsTriedAgainOnANewConnection) {
    scripted::Connected c;
    ASSERT_TRUE(c.ok);
    // Short times let the timeout and the reconnection happen within the test's own wait.
    c.client.set_login_timeout(std::chrono::milliseconds(50));
    c.client.set_reconnect_interval(std::chrono::milliseconds(10));
    c.client.set_login_name("123456Ann");
    std::vector<int> results;
    c.client.login_guest([&](int r) { results.push_back(r); });
    EXPECT_FALSE(c.service.next_line(c.pump, "LOGIN ").empty());
    EXPECT_TRUE(c.service.closed_by_client(c.pump));
    EXPECT_TRUE(c.host.logged("the service did not answer the login"));

    ASSERT_TRUE(c.service.welcome(c.pump, [&] { return c.client.connected(); }));
    c.client.login_guest([&](int r) { results.push_back(r); });
    EXPECT_EQ(c.service.next_line(c.pump, "LOGIN "), "LOGIN 123456Ann");
    c.service.send("LOGIN 0\n");
    ASSERT_TRUE(scripted::until(c.pump, [&] { return !results.empty(); }));
    // A single 0 shows that the login that timed out never called back; its caller learns nothing
    // and has to ask again, as done above on the new connection.
    EXPECT_EQ(results, std::vector<int>{0});
}

TEST(OnlineClientAgainstScriptedService, LoggingOutEndsALoginThatAwaitsItsAnswer) {
    scripted::Connected c;
    ASSERT_TRUE(c.ok);
    std::vector<int> results;
    c.client.set_login_name("123456Ann");
    c.client.login_guest([&](int r) { results.push_back(r); });
    EXPECT_FALSE(c.service.next_line(c.pump, "LOGIN ").empty());
    c.client.logout();
    EXPECT_EQ(c.service.next_line(c.pump, "LOGOUT"), "LOGOUT");
    // This is the service's view when both requests crossed on the wire: it accepts the login
    // first and then handles the logout. The late LOGIN 0 must neither call back nor log the
    // client in.
    c.service.send("BOARD 800 0\nBOARD_END 800\nLOGIN 0\nLOGGED_OUT 0\n");
    ASSERT_TRUE(handled_so_far(c));
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(c.client.logged_in());
}

TEST(OnlineClientAgainstScriptedService, LoginsCarryTheHostsKeyWhenItCanTravelAndNeverLogIt) {
    struct Case {
        std::string key;
        std::string sent;
    };
    const std::string good = "Abcdefgh_-0123456789ABCDEFGHijkl";
    // The good key has 32 characters. An unfit key is left out and the login still goes out
    // without it; one with spaces would otherwise break into several words of the line.
    const Case cases[] = {
        {good, "LOGIN 123456Ann " + good},
        {"", "LOGIN 123456Ann"},
        {"short", "LOGIN 123456Ann"},
        {"with space in it, long enough", "LOGIN 123456Ann"},
    };
    for (const Case& k : cases) {
        scripted::Connected c;
        ASSERT_TRUE(c.ok);
        c.host.key = k.key;
        c.client.set_login_name("123456Ann");
        c.client.login_guest([](int) {});
        EXPECT_EQ(c.service.next_line(c.pump, "LOGIN "), k.sent) << k.key;
        // An empty text is found at position 0 of any string, so the check below would fail on
        // every log line for the empty key.
        if (k.key.empty()) continue;
        for (const auto& line : c.host.logs) EXPECT_EQ(line.find(k.key), std::string::npos) << line;
    }
}

TEST(OnlineClientAgainstScriptedService, ALoginOfTheNameElsewhereEndsThisOne) {
    scripted::Connected c;
    ASSERT_TRUE(c.ok);
    c.client.set_notice_mask(services::kNoticeAll);
    std::vector<int> results;
    ASSERT_TRUE(c.log_in("123456Ann", &results));
    // The code has the same meaning as in a login answer: 5 gives the text that result_text has
    // for it. Only the login ends; the connection stays open and the board reads as empty.
    c.service.send("LOGGED_OUT 5\n");
    ASSERT_TRUE(scripted::until(c.pump, [&] { return !c.client.logged_in(); }));
    EXPECT_TRUE(c.client.connected());
    EXPECT_EQ(c.client.entry_count(800), 0);
    EXPECT_EQ(c.host.messages, std::vector<std::string>{"You can't login twice with the same name!"});
}
