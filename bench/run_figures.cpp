// Whole-run figures of the game binary: a scripted run of many frames headless without drawing
// (frames per second as a multiple of real time at 60 frames a second), the time from launch to the
// first drawn frame, and the peak memory of a whole run drawn by the software renderer.
// Prints `figure: value unit (goal: ...)` lines.
//
//   flarnwick_bench_run GAME_BINARY [--frames N] [--drawn-frames N]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
  double seconds = 0;
  double peak_mb = 0;
  int status = -1;
};

Outcome run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stderr);
    std::freopen("/dev/null", "w", stdout);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  Outcome o;
  rusage usage{};
  int status = 0;
  ::wait4(pid, &status, 0, &usage);
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.peak_mb = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

// A player's session at 1280 by 720: start a run, hold the pointer high and sweep it up and down,
// let go now and then, start again after each crash.
std::string session_script(int frames) {
  std::string s;
  auto line = [&](int frame, const std::string& event) {
    if (frame <= frames) s += std::to_string(frame) + " " + event + "\n";
  };
  for (int c = 100; c < frames; c += 900) {
    line(c, "press 1040 520");  // the start control
    line(c + 2, "release 1040 520");
    line(c + 80, "press 400 160");
    for (int k = 1; k < 12; ++k) line(c + 80 + k * 50, "move 400 " + std::to_string(k % 2 ? 120 : 260));
    line(c + 700, "release 400 200");
    line(c + 760, "press 400 150");
    line(c + 860, "release 400 150");
  }
  return s;
}

void write_settings(const fs::path& dir) {
  fs::create_directories(dir);
  std::ofstream out(dir / "settings.ini");
  out << "[gamedata]\nplayer_name=\"123456Bench\"\nplayer_name_x=\"123456\"\nhigh_score=0\n"
         "music_enabled=0\nsoundfx_enabled=0\nstatic_levels=1\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: flarnwick_bench_run GAME_BINARY [--frames N] [--drawn-frames N]\n");
    return 2;
  }
  std::string game = argv[1];
  int frames = 60000, drawn = 3600;
  for (int k = 2; k + 1 < argc; k += 2) {
    std::string a = argv[k];
    if (a == "--frames") frames = std::atoi(argv[k + 1]);
    else if (a == "--drawn-frames") drawn = std::atoi(argv[k + 1]);
  }
  fs::path dir = fs::temp_directory_path() / ("flarnwick-bench-run-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  write_settings(dir / "data");
  {
    std::ofstream(dir / "session.txt") << session_script(std::max(frames, drawn));
    // The drawn session ends itself: a headless run with no frame count, a draw dump at its end and
    // a screenshot draws every frame with the renderer, as a window would.
    std::ofstream(dir / "drawn.txt") << session_script(drawn) << drawn << " quit\n";
  }
  std::vector<std::string> common = {game, "--headless", "--seed", "7", "--data-dir",
                                     (dir / "data").string(), "--log", (dir / "log.txt").string(),
                                     "--input", (dir / "session.txt").string()};

  // Start-up: launch to the first drawn frame (saved, so that it is really drawn), best of 15.
  std::vector<double> starts;
  for (int k = 0; k < 15; ++k) {
    auto args = common;
    args.insert(args.end(), {"--frames", "1", "--screenshot-at", "1:" + (dir / "first.png").string()});
    Outcome o = run(args);
    if (o.status != 0) {
      std::fprintf(stderr, "the game failed to start (status %d)\n", o.status);
      return 1;
    }
    starts.push_back(o.seconds * 1000);
  }
  std::sort(starts.begin(), starts.end());

  auto sim_args = common;
  sim_args.insert(sim_args.end(), {"--frames", std::to_string(frames)});
  Outcome sim = run(sim_args);
  auto drawn_args = common;
  drawn_args.back() = (dir / "drawn.txt").string();  // the --input script
  drawn_args.insert(drawn_args.end(), {"--dump-draws", (dir / "draws.json").string(), "--screenshot-at",
                                       std::to_string(drawn) + ":" + (dir / "last.png").string()});
  Outcome whole = run(drawn_args);
  if (sim.status != 0 || whole.status != 0) {
    std::fprintf(stderr, "a scripted run failed (status %d, %d)\n", sim.status, whole.status);
    return 1;
  }
  double ratio = frames / sim.seconds / 60.0;
  double peak = std::max(sim.peak_mb, whole.peak_mb);
  std::printf("simulation-session: %.0f x real time (goal: >= 2000; %d frames of scripted play, start-up included)\n",
              ratio, frames);
  std::printf("startup: %.0f ms (goal: < 100; median of 15, launch to the first drawn frame saved)\n",
              starts[starts.size() / 2]);
  std::printf("peak-memory: %.0f MB (goal: < 80; a whole drawn session of %d frames)\n", peak, drawn);
  fs::remove_all(dir);
  return 0;
}
