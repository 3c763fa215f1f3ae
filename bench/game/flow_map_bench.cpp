// Route search on the flow map's largest chart: 64 x 64 points, each
// joined to its right, lower, left and upper neighbour in that order, all
// shown. The goal is the one point no line leads to, so every search walks
// the whole chart and finds nothing: the worst case. The baseline is the
// designed rule run on the same chart (a point is entered again whenever a
// branch reaches it in fewer steps), which gives the same answers.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/flow_map.h"

namespace {

using serenade::game::FlowChart;
using serenade::game::FlowPoint;

constexpr int kSide = 64;

FlowChart GridChart() {
  std::vector<FlowPoint> points;
  const int goal = kSide * kSide - 1;
  for (int row = 0; row < kSide; ++row) {
    for (int col = 0; col < kSide; ++col) {
      FlowPoint p;
      p.id = static_cast<std::int16_t>(row * kSide + col);
      p.x = static_cast<float>(col * 64);
      p.y = static_cast<float>(row * 64);
      p.state = serenade::game::kFlowOn;
      const int neighbours[4][2] = {{row, col + 1}, {row + 1, col}, {row, col - 1}, {row - 1, col}};
      for (const auto& n : neighbours) {
        if (n[0] < 0 || n[0] >= kSide || n[1] < 0 || n[1] >= kSide) continue;
        const int id = n[0] * kSide + n[1];
        if (id != goal) p.connections.push_back(static_cast<std::int16_t>(id));
      }
      points.push_back(p);
    }
  }
  FlowChart chart;
  chart.Build(points);
  return chart;
}

// The designed rule, written as described: depth-first, a point given up
// on only when it was entered before at a depth not greater than now.
struct DesignedSearch {
  const FlowChart& chart;
  std::vector<int> depth, parent;
  int goal = -1;
  long long entries = 0;

  int Visit(int at, int d, int from) {
    if (depth[at] >= 0 && depth[at] <= d) return -1;
    ++entries;
    depth[at] = d;
    parent[at] = from;
    if (at == goal) return d;
    if (d >= static_cast<int>(chart.points.size())) return -1;
    for (std::int16_t id : chart.points[at].connections) {
      const int next = chart.IndexOf(id);
      if (next < 0 || chart.points[next].state < 1) continue;
      const int r = Visit(next, d + 1, at);
      if (r >= 0) return r;
    }
    return -1;
  }
  int Run(int start, int goalId) {
    depth.assign(chart.points.size(), -1);
    parent.assign(chart.points.size(), -1);
    goal = chart.IndexOf(goalId);
    return Visit(chart.IndexOf(start), 0, -1);
  }
};

void BM_RouteSearchWorstCase(benchmark::State& state) {
  const FlowChart chart = GridChart();
  std::vector<int> route;
  for (auto _ : state) {
    const int d = serenade::game::SearchFlowRoute(chart, 0, kSide * kSide - 1, false, &route);
    benchmark::DoNotOptimize(d);
  }
  state.counters["points"] = static_cast<double>(chart.points.size());
}
BENCHMARK(BM_RouteSearchWorstCase)->Unit(benchmark::kMicrosecond);

void BM_RouteSearchWorstCase_DesignedRule(benchmark::State& state) {
  const FlowChart chart = GridChart();
  DesignedSearch search{chart, {}, {}};
  for (auto _ : state) {
    search.entries = 0;
    const int d = search.Run(0, kSide * kSide - 1);
    benchmark::DoNotOptimize(d);
  }
  state.counters["entries"] = static_cast<double>(search.entries);
}
BENCHMARK(BM_RouteSearchWorstCase_DesignedRule)->Unit(benchmark::kMicrosecond);

// A search that succeeds: corner to the far corner's neighbour, the route
// found first running along every row.
void BM_RouteSearchAcrossTheChart(benchmark::State& state) {
  const FlowChart chart = GridChart();
  std::vector<int> route;
  for (auto _ : state) {
    const int d = serenade::game::SearchFlowRoute(chart, 0, kSide * kSide - 2, false, &route);
    benchmark::DoNotOptimize(d);
  }
  state.counters["steps"] = static_cast<double>(route.size() - 1);
}
BENCHMARK(BM_RouteSearchAcrossTheChart)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
