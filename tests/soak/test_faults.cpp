// Fault tests: damaged, unwritable and vanishing settings, a service that dies mid-login or
// mid-submission, and a peer that sends half a message and stalls. Each ends with the game running
// and nothing stored lost.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "soak/soak_support.hpp"

namespace {

namespace fs = std::filesystem;

// Plays one run to its crash; returns false if no run ended.
bool play_a_run(soak::Game& g) {
  if (!g.fly()) return false;
  // The cap of 20000 frames turns a run that never ends into a false result instead of a hang.
  // Stepping with Game::frame() keeps g.best current for the callers that compare it with the
  // stored score.
  for (int k = 0; k < 20000 && g.game->global.level_completed == 0; ++k) g.frame();
  return g.game->global.level_completed != 0;
}

struct SettingsCase {
  const char* name;
  std::string content;
  double kept_high_score;  // what the file must still hold (or better) afterwards; -1: nothing
};

TEST(Faults, DamagedSettingsStartTheGameWithDefaultsAndKeepWhatIsReadable) {
  FLARNWICK_LONG_ONLY();
  std::string junk;
  // 7919 is odd, so each 256 steps go through all byte values once (13, then 252, and so on). The
  // file thus holds zero bytes, quotes and line breaks, and is the same in each run.
  for (int k = 0; k < 4096; ++k) junk += char((k * 7919 + 13) % 256);
  const SettingsCase cases[] = {
      {"truncated", "[gamedata]\nplayer_name=\"123456Soak\"\nhigh_score=4321\nmusic_ena", 4321},
      {"junk", junk, -1},
      {"empty", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = soak::fresh_dir("settings") / "data";
    fs::create_directories(data);
    std::ofstream(data / "settings.ini", std::ios::binary) << c.content;
    soak::Game g(data, 5);
    g.frames(200);
    for (int k = 0; k < 30; ++k) {  // answer the name dialog when it asks
      g.game->push_input({engine::InputEvent::Kind::dialog_ok, 0, 0, 0, "Soak"});
      g.frames(10);
    }
    ASSERT_FALSE(g.game->ended());
    EXPECT_EQ(g.game->room_name(), "Main_room");
    ASSERT_TRUE(play_a_run(g));
    g.frames(120);
    double stored = soak::stored(data, "high_score");
    // g.best never goes below 0, so a file without high_score, read back as -1, fails even where
    // kept_high_score is -1. For the truncated file the floor stays 4321 when the run scores less.
    EXPECT_GE(stored, std::max(c.kept_high_score, g.best));
  }
}

TEST(Faults, UnwritableSettingsKeepTheGameRunningAndTheFileUntouched) {
  FLARNWICK_LONG_ONLY();
  auto data = soak::fresh_dir("readonly") / "data";
  soak::write_player(data, 777);
  soak::Game g(data, 6);
  g.frames(120);
  // A folder in the file's place: as root, permissions would not stop a write, this does.
  fs::rename(data / "settings.ini", data / "kept.ini");
  fs::create_directories(data / "settings.ini");
  ASSERT_TRUE(play_a_run(g));
  g.frames(120);
  EXPECT_FALSE(g.game->ended());
  EXPECT_TRUE(fs::is_directory(data / "settings.ini"));
  fs::remove_all(data / "settings.ini");
  fs::rename(data / "kept.ini", data / "settings.ini");
  // An exact match shows that no write reached the renamed file; the score in memory may be
  // higher, since the run can beat 777.
  EXPECT_EQ(soak::stored(data, "high_score"), 777);
  EXPECT_GE(g.game->global.high_score, 777);
}

TEST(Faults, RemovingTheDataFolderWhileTheGameRunsLosesNoScore) {
  FLARNWICK_LONG_ONLY();
  auto data = soak::fresh_dir("vanish") / "data";
  soak::write_player(data, 10);
  soak::Game g(data, 7);
  g.frames(120);
  fs::remove_all(data);
  ASSERT_TRUE(play_a_run(g));
  g.frames(120);
  EXPECT_FALSE(g.game->ended());
  EXPECT_GE(g.game->global.high_score, 10);
  // Whatever reached the disk again holds the run's best, never less.
  if (fs::exists(data / "settings.ini")) {
    // While the file is missing, Game::frame() sets g.best to 0 on each frame, so this compares
    // only with scores seen from the frame in which the file came back.
    EXPECT_GE(soak::stored(data, "high_score"), g.best);
  }
}

// A stand-in service that accepts one connection, welcomes it, and hangs up at a chosen moment.
class DyingService {
 public:
  enum class When { at_login, at_submission };
  explicit DyingService(When when) : when_(when) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays 0, so the system picks a free port and getsockname() reads it back. Listening
    // starts in the constructor, so a game that connects before the first serve() waits in the
    // backlog.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~DyingService() {
    if (peer_ >= 0) ::close(peer_);
    ::close(fd_);
  }
  // Serves without blocking; call once a frame. Returns true once it has hung up.
  bool serve() {
    if (done_) return true;
    // One descriptor is watched at a time: the listening one until a peer is accepted, then the
    // peer. The zero timeout makes poll() return at once, so the game's frames are not held up.
    pollfd p{peer_ < 0 ? fd_ : peer_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (peer_ < 0) {
      peer_ = ::accept(fd_, nullptr, nullptr);
      return false;
    }
    char buffer[4096];
    ssize_t n = ::recv(peer_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    // TCP may split a message, so input piles up here and is searched as a whole: "SUB" and then
    // "MIT 9" still match. Old messages keep matching too, and the flags stop a second answer.
    in_.append(buffer, std::size_t(n));
    auto say = [&](const std::string& s) { (void)!::send(peer_, s.data(), s.size(), MSG_NOSIGNAL); };
    if (in_.find("HELLO") != std::string::npos && !welcomed_) {
      say("WELCOME 1\n");
      welcomed_ = true;
    }
    bool login = in_.find("LOGIN ") != std::string::npos;
    // Hanging up here leaves the login unanswered; in the other mode it is answered, and the first
    // SUBMIT closes the connection without a reply.
    if (login && when_ == When::at_login) return hang_up();
    if (login && !logged_in_) {
      say("BOARD 800 0\nBOARD_END 800\nLOGIN 0\n");
      logged_in_ = true;
    }
    if (in_.find("SUBMIT ") != std::string::npos) return hang_up();
    return false;
  }
  int port = 0;

 private:
  bool hang_up() {
    ::close(peer_);
    // Clearing peer_ stops the destructor from closing it twice. The listening socket stays open,
    // but nothing accepts again, so a reconnecting game gets no welcome.
    peer_ = -1;
    done_ = true;
    return true;
  }
  When when_;
  int fd_ = -1, peer_ = -1;
  std::string in_;
  bool welcomed_ = false, logged_in_ = false, done_ = false;
};

TEST(Faults, AServiceThatDiesMidLoginOrMidSubmissionLosesNoScore) {
  FLARNWICK_LONG_ONLY();
  for (auto when : {DyingService::When::at_login, DyingService::When::at_submission}) {
    SCOPED_TRACE(when == DyingService::When::at_login ? "mid-login" : "mid-submission");
    auto dir = soak::fresh_dir("dying");
    soak::write_player(dir / "data", 5000);
    DyingService dying(when);
    soak::Game g(dir / "data", 8, "127.0.0.1:" + std::to_string(dying.port));
    bool hung_up = false;
    // Service and game take turns on one thread, for at most 1800 frames. No run is played, so in
    // the second case the game has to submit on its own after the login.
    for (int k = 0; k < 60 * 30 && !hung_up; ++k) {
      hung_up = dying.serve();
      g.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(hung_up) << "the game never got that far";
    g.frames(300);
    EXPECT_FALSE(g.game->ended());
    EXPECT_FALSE(g.game->online().logged_in());
    EXPECT_EQ(soak::stored(dir / "data", "high_score"), 5000);
    EXPECT_EQ(g.game->global.high_score, 5000);
  }
}

TEST(Faults, APeerThatSendsHalfAMessageAndStallsDoesNotBlockTheGame) {
  FLARNWICK_LONG_ONLY();
  auto dir = soak::fresh_dir("stall");
  soak::Service service(dir);
  int staller = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(std::uint16_t(service.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(staller, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The LOGIN line has no newline and the socket stays open until the end, so the service gets
  // neither the rest of the message nor a hang-up.
  std::string half = "HELLO flarnwick 1 1\nLOGIN 1234";
  ASSERT_GT(::send(staller, half.data(), half.size(), MSG_NOSIGNAL), 0);

  soak::write_player(dir / "data", 2500);
  soak::Game g(dir / "data", 9, service.address());
  // The service is another process and needs real time to answer: 1200 frames with 2 ms sleeps
  // give it at least 2.4 seconds.
  for (int k = 0; k < 60 * 20 && !g.game->online().logged_in(); ++k) {
    g.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(g.game->online().logged_in()) << "the stalled peer held the service up";
  EXPECT_FALSE(g.game->ended());
  EXPECT_EQ(soak::stored(dir / "data", "high_score"), 2500);
  ::close(staller);
}

}  // namespace
