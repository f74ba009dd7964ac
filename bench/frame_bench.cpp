// Frame costs of the busy world: the whole game without drawing (frames per second and the ratio
// to real time at 60 frames a second), and the software renderer drawing the same scene.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/busy_world.hpp"
#include "engine/draw.hpp"

namespace {

using flarnwick_bench::BenchGame;

void BM_SimulationBusyWorld(benchmark::State& state) {
  BenchGame b(1280, 720, false);
  if (!b.busy()) {
    state.SkipWithError("could not fly a busy run");
    return;
  }
  std::int64_t rebuilt = 0;
  for (auto _ : state) {
    b.step_busy();
    if (!b.flying()) {
      state.PauseTiming();
      ++rebuilt;
      if (!b.busy()) {
        state.SkipWithError("could not fly a busy run again");
        break;
      }
      state.ResumeTiming();
    }
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
  state.counters["instances"] = double(b.game->instance_count());
  state.counters["runs"] = double(rebuilt + 1);
}
BENCHMARK(BM_SimulationBusyWorld)->Unit(benchmark::kMicrosecond)->MinTime(3)->UseRealTime();

// Records one frame of the busy world, then has the renderer draw exactly those calls again.
void BM_DrawBusyWorld(benchmark::State& state) {
  int width = int(state.range(0)), height = int(state.range(1));
  BenchGame b(width, height, true);
  b.game->set_record_draws(true);
  if (!b.busy()) {
    state.SkipWithError("could not fly a busy run");
    return;
  }
  b.step_busy();
  std::vector<engine::DrawCall> calls = b.game->draw_record();
  engine::Renderer* renderer = b.game->backend().renderer();
  engine::View v = b.game->view();
  engine::Rect view{v.x, v.y, v.w, v.h};
  engine::Rect port = b.game->view_port();
  engine::Colour clear = b.game->room().colour;
  for (auto _ : state) {
    renderer->begin_frame(view, port, width, height, clear);
    for (const auto& call : calls) renderer->draw(call);
    renderer->end_frame();
  }
  std::size_t particles = 0;
  for (const auto& call : calls) particles += call.sprite == nullptr ? 0 : 1;
  state.counters["draw_calls"] = double(calls.size());
  state.counters["sprite_calls"] = double(particles);
}
BENCHMARK(BM_DrawBusyWorld)->Args({1024, 768})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
