// The soak: many whole headless sessions with seeded random input against a running service that
// is restarted twice along the way. Nothing may crash or trip a sanitizer (build with
// FLARNWICK_SANITIZE=ON), and the stored high score is the best final score of the runs.
#include <random>

#include "soak/soak_support.hpp"

namespace {

using K = engine::InputEvent::Kind;

// Random play: presses, holds, moves and releases anywhere, taps on the controls of the title, the
// options and the game-over panel (room changes, option switches, the reset), keys and dialog
// answers.
void random_session(soak::Game& g, std::mt19937& rng, int frames) {
  struct Spot {
    double x, y;
  };
  static const Spot controls[] = {
      {832, 416}, {224, 416}, {192, 192}, {192, 288}, {832, 192}, {192, 96},  // title, game over
      {352, 200}, {672, 200}, {352, 300}, {672, 300}, {352, 400}, {672, 400},  // options
      {512, 620}, {512, 530}, {512, 560}, {990, 30},                           // return, pause
  };
  std::uniform_int_distribution<int> pick(0, 99);
  std::uniform_real_distribution<double> rx(-20, 1044), ry(-20, 596);
  bool held = false;
  for (int f = 0; f < frames && !g.game->ended(); ++f) {
    int roll = pick(rng);
    if (roll < 3) {
      const Spot& s = controls[std::size_t(pick(rng)) % std::size(controls)];
      g.at(K::press, s.x, s.y);
      g.frame();
      g.at(K::release, s.x, s.y);
      held = false;
    } else if (roll < 6) {
      g.at(held ? K::release : K::press, rx(rng), ry(rng));
      held = !held;
    } else if (roll < 9 && held) {
      g.at(K::move, rx(rng), ry(rng));
    } else if (roll == 9 && pick(rng) < 10) {
      g.game->push_input({K::key, 0, 0, pick(rng) < 50 ? 'S' : engine::kKeyBack, ""});
    } else if (roll == 10 && pick(rng) < 20) {
      g.game->push_input({K::dialog_ok, 0, 0, 0, pick(rng) < 50 ? "Soak" : "  !!  "});
    } else if (roll == 11 && pick(rng) < 5) {
      g.at(K::press, 832, 416);  // the reset asks for nothing more; start-up asks for a name
    }
    g.frame();
  }
}

TEST(Soak, ManyRandomSessionsKeepTheBestScoreThroughServiceRestarts) {
  FLARNWICK_LONG_ONLY();
  int sessions = 200;
  if (const char* n = std::getenv("FLARNWICK_SOAK_SESSIONS")) sessions = std::max(1, std::atoi(n));
  auto dir = soak::fresh_dir("soak");
  soak::Service service(dir);
  auto data = dir / "data";
  soak::write_player(data, 0);
  double best = 0;  // since the last reset
  int runs = 0, resets = 0;
  for (int s = 0; s < sessions; ++s) {
    if (s == sessions / 3 || s == 2 * sessions / 3) service.restart();
    std::mt19937 rng(std::uint32_t(1000 + s));
    soak::Game g(data, 1000 + s, service.address());
    // Half the sessions fly a real run first, so that scores are made.
    if (s % 2 == 0) {
      g.fly();
      g.frames(600 + int(rng() % 1200));
    }
    random_session(g, rng, 1500 + int(rng() % 1500));
    runs += g.runs_ended;
    resets += g.reset_seen ? 1 : 0;
    // The quit control may have ended a session early; that is a normal end.
    if (!std::filesystem::exists(data / "settings.ini")) {
      best = 0;  // reset and no name entered yet: start the next session as a known player
      soak::write_player(data, 0);
      continue;
    }
    best = g.reset_seen ? g.best : std::max(best, g.best);
    ASSERT_DOUBLE_EQ(soak::stored(data, "high_score"), best) << "after session " << s;
  }
  EXPECT_TRUE(service.running());
  EXPECT_GT(runs, 0);
  std::printf("soak: %d sessions, %d runs ended, %d resets, best since the last reset %.0f\n", sessions,
              runs, resets, best);
}

}  // namespace
