// Finds pointer input that flies a run to a given level and writes it as an input script.
//
// The game runs in this process, headless, made exactly as the binary makes it, so the script
// replays in the binary frame for frame. Every few frames the pilot forks the process once per
// pointer target it could choose next; each child flies on holding its target and reports how many
// frames the bird lived. The parent holds the target that lived longest (ties go to the target
// nearest the one it holds). When every target dies soon, the pilot flies the run again from the
// start and bans the choice it made a few decisions earlier, backing up further each time.
//
//   flarnwick_autopilot --assets DIR --level N [--seed N] [--extra FRAMES] [--out FILE]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/math.hpp"
#include "engine/runner.hpp"
#include "frontend/startup/game_factory.hpp"
#include "game/flarnwick.hpp"
#include "game/player/player.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kDecideEvery = 10;  // frames between two choices of target
constexpr int kLookAhead = 240;   // frames a child flies holding its target
static_assert(kLookAhead < 256, "a child's exit status reports the frames it lived");
constexpr std::int64_t kHoldFrom = 320;

// Before the hold: the name dialog and the start control, in window pixels of a 1280x720 window.
const char* const kStart[] = {"80 dialog ok Pilot", "250 press 1040 520", "252 release 1040 520"};

// Where the pointer is held, in window pixels; a target with `let_go` lets go of the pointer
// instead: the bird stops and the scroll runs down, which waits for the next shot at a column too
// tall to fly over.
struct Target {
  int x, y;
  bool let_go = false;
  bool operator==(const Target&) const = default;
};

std::vector<Target> targets() {
  std::vector<Target> list;
  for (int y = 100; y <= 680; y += 58) {
    for (int x : {260, 520, 780}) list.push_back({x, y});
  }
  list.push_back({0, 0, true});
  return list;
}

struct Settings {
  engine::Options options;
  int level = 0;
  std::int64_t extra = 600;  // frames flown on once the level is reached
  fs::path out;
};

class Flight {
 public:
  explicit Flight(const Settings& s) {
    int code = 0;
    fs::remove_all(s.options.data_dir);
    fs::create_directories(s.options.data_dir);
    session_ = engine::Session::open(s.options, flarnwick::game_factory(), code);
    if (!session_) std::exit(code ? code : 1);
  }

  std::int64_t frame() { return session_->game().frame(); }
  const flarnwick::Globals& global() {
    return static_cast<flarnwick::Flarnwick&>(session_->game()).global;
  }
  bool alive() {
    const auto& g = global();
    return g.level_completed == 0 && session_->game().first<flarnwick::Player_obj>() != nullptr;
  }

  // Runs the next frame with the pointer held at a target (from the hold on).
  bool step(const Target* target) {
    std::int64_t next = frame() + 1;
    for (const char* line : kStart) {
      if (std::atoll(line) == next) push(line);
    }
    if (target && next >= kHoldFrom) {
      std::ostringstream line;
      if (target->let_go) {
        if (held_) {
          line << next << " release " << held_target_.x << ' ' << held_target_.y;
          held_ = false;
        }
      } else if (!held_ || !(*target == held_target_)) {
        line << next << (held_ ? " move " : " press ") << target->x << ' ' << target->y;
        held_ = true;
        held_target_ = *target;
      }
      if (!line.str().empty()) push(line.str());
    }
    return session_->step();
  }

  const std::vector<std::string>& script() const { return script_; }

 private:
  void push(const std::string& line) {
    std::string error;
    auto parsed = engine::parse_input_script(line + "\n", error);
    if (!parsed) {
      std::cerr << "autopilot: " << error << "\n";
      std::exit(1);
    }
    for (auto& [frame, event] : *parsed) session_->game().push_input(event);
    script_.push_back(line);
  }

  std::unique_ptr<engine::Session> session_;
  bool held_ = false;
  Target held_target_{};
  std::vector<std::string> script_;
};

// Flies each target in a child of its own; returns the frames each one lived (at most kLookAhead).
std::vector<int> look_ahead(Flight& flight, const std::vector<Target>& list) {
  std::vector<pid_t> children;
  std::fflush(nullptr);
  for (const Target& t : list) {
    pid_t pid = fork();
    if (pid < 0) {
      std::perror("fork");
      std::exit(1);
    }
    if (pid == 0) {
      int lived = 0;
      while (lived < kLookAhead && flight.step(&t) && flight.alive()) ++lived;
      _exit(lived);  // the exit status carries it
    }
    children.push_back(pid);
  }
  std::vector<int> lived;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    lived.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 0);
  }
  return lived;
}

struct Choice {
  std::int64_t frame;
  int target;  // index in targets()
};

// One flight from the start, following `plan` where it has a choice and choosing afterwards.
// Returns true when the level was reached; otherwise `plan` holds the choices up to the dead end.
bool fly(const Settings& s, std::vector<Choice>& plan,
         const std::set<std::pair<std::int64_t, int>>& bans, std::vector<std::string>& script) {
  Flight flight(s);
  const auto list = targets();
  Target held{640, 360};
  std::size_t next_choice = 0;
  std::int64_t reached_at = -1;
  std::vector<std::string> levels;  // where each level begins, for the script's reader
  double level = 0;
  while (true) {
    std::int64_t f = flight.frame();
    if (f + 1 >= kHoldFrom && (f + 1 - kHoldFrom) % kDecideEvery == 0) {
      if (next_choice < plan.size()) {
        held = list[std::size_t(plan[next_choice].target)];
      } else {
        std::vector<Target> allowed;
        std::vector<int> index;  // of each allowed target in the list
        for (std::size_t k = 0; k < list.size(); ++k) {
          if (!bans.count({f + 1, static_cast<int>(k)})) {
            allowed.push_back(list[k]);
            index.push_back(static_cast<int>(k));
          }
        }
        auto lived = look_ahead(flight, allowed);
        int best = -1;
        double best_distance = 0;
        for (std::size_t k = 0; k < allowed.size(); ++k) {
          // Among equals: a target near the one held and near the middle of the window, where the
          // bird is in full view. Letting go costs the run its speed: only when it lives longest.
          const Target& t = allowed[k];
          double d =
              t.let_go ? 1e9 : std::hypot(t.x - held.x, t.y - held.y) + 2 * std::abs(t.y - 400);
          if (best < 0 || lived[k] > lived[best] ||
              (lived[k] == lived[best] && d < best_distance)) {
            best = static_cast<int>(k);
            best_distance = d;
          }
        }
        if (best < 0 || lived[best] < 3 * kDecideEvery) {  // a dead end
          script = flight.script();
          return false;
        }
        held = allowed[best];
        plan.push_back({f + 1, index[best]});
      }
      ++next_choice;
      static std::int64_t reported = 0;
      if (f + 1 >= reported + 1000) {
        reported = f + 1;
        const auto& g = flight.global();
        std::cerr << "frame " << f + 1 << ": level " << g.level_on << " progress "
                  << g.level_progress << "\n";
      }
    }
    if (!flight.step(f + 1 >= kHoldFrom ? &held : nullptr)) return false;
    if (f + 1 > kHoldFrom && !flight.alive()) {
      std::cerr << "autopilot: the bird died where a child lived (frame " << f + 1 << ")\n";
      std::exit(1);
    }
    if (flight.global().level_on != level) {
      level = flight.global().level_on;
      levels.push_back("# level " + engine::number_text(level) + " from frame " +
                       std::to_string(flight.frame()));
    }
    if (reached_at < 0 && level >= s.level) reached_at = flight.frame();
    if (reached_at >= 0 && flight.frame() >= reached_at + s.extra) break;
  }
  script = flight.script();
  script.insert(script.end(), levels.begin(), levels.end());
  script.push_back("# the flight ends at frame " + std::to_string(flight.frame()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  s.options.headless = true;
  s.options.seed = 1;
  s.options.seed_given = true;
  s.options.log = "/dev/null";
  for (int k = 1; k + 1 < argc; k += 2) {
    std::string arg = argv[k], value = argv[k + 1];
    if (arg == "--assets") {
      s.options.asset_dir = value;
    } else if (arg == "--seed") {
      s.options.seed = std::atoll(value.c_str());
    } else if (arg == "--level") {
      s.level = std::atoi(value.c_str());
    } else if (arg == "--extra") {
      s.extra = std::atoll(value.c_str());
    } else if (arg == "--out") {
      s.out = value;
    } else {
      std::cerr << "usage: flarnwick_autopilot --assets DIR --level N [--seed N] [--extra FRAMES] "
                   "[--out FILE]\n";
      return 2;
    }
  }
  if (s.options.asset_dir.empty() || s.level < 1) {
    std::cerr << "autopilot: --assets and --level are needed\n";
    return 2;
  }
  s.options.data_dir =
      fs::temp_directory_path() / ("flarnwick-autopilot-" + std::to_string(getpid()));

  std::vector<Choice> plan;
  std::set<std::pair<std::int64_t, int>> bans;
  std::vector<std::string> script;
  // Dead ends met near one another back up further each time.
  std::int64_t furthest = 0;
  std::size_t backups = 0;
  while (!fly(s, plan, bans, script)) {
    std::int64_t dead_end = plan.empty() ? 0 : plan.back().frame;
    if (dead_end > furthest + 300) backups = 0;
    furthest = std::max(furthest, dead_end);
    ++backups;
    std::size_t back = std::min(plan.size(), backups);
    if (back == 0) {
      std::cerr << "autopilot: every start dies\n";
      return 1;
    }
    const Choice undone = plan[plan.size() - back];
    plan.resize(plan.size() - back);
    // Bans further on were made for the choices just undone.
    std::erase_if(bans, [&](const auto& ban) { return ban.first > undone.frame; });
    bans.insert({undone.frame, undone.target});
    if (!s.out.empty()) {
      std::ofstream dead(s.out.string() + ".dead-end");
      for (const auto& line : script) dead << line << "\n";
    }
    std::cerr << "dead end at frame " << dead_end << ": trying another way from frame "
              << undone.frame << "\n";
  }
  fs::remove_all(s.options.data_dir);

  std::ostringstream text;
  text << "# Found by tools/autopilot with --seed " << s.options.seed << ": reaches level "
       << s.level << ".\n";
  for (const auto& line : script) text << line << "\n";
  if (s.out.empty()) {
    std::cout << text.str();
  } else {
    std::ofstream(s.out) << text.str();
  }
  return 0;
}
