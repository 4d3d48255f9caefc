// How long the WCTP client holds its port over a reply of many parts: the
// whole reply scan (up to three passes, the 1 ms pauses waited for real,
// pumping the thread's messages), and the same without waiting (the scan's
// own cost). Replies of nested elements, flat runs of empty elements, one
// element of many attributes, and such an element followed by comments that
// keep its attributes. The real-time cases take minutes on a scan without a
// pause budget, e.g.
//   build/tests/vltg-bench --benchmark_filter='ReplyScan/nested/.*/paused/'
#include <benchmark/benchmark.h>

#include <string>

#include "gateway/wctp/kyr_inet_paging_comp.h"
#include "tests/support/many_part_replies.h"

namespace {

using vltg::testing::ReplyShape;

// `paused`: the client's own pauses; else every pause is passed over.
void BM_ReplyScan(benchmark::State& state, ReplyShape shape, size_t bytes, bool paused) {
  const std::string reply = vltg::testing::ManyPartReply(shape, bytes, false);
  auto request = vltg::NewInetPageRequest();
  int64_t steps = 0;
  for (auto _ : state) {
    vltg::TKYRInetPagingComp client;
    if (!paused) client.SetSleep([&steps](int) { ++steps; });
    vltg::TResultLines lines;
    benchmark::DoNotOptimize(client.ReadReply(reply, *request, lines));
    state.counters["lines"] = static_cast<double>(lines.Lines().size());
  }
  state.counters["bytes"] = static_cast<double>(reply.size());
  if (!paused) state.counters["steps"] = static_cast<double>(steps / state.iterations());
}

void Register(ReplyShape shape, size_t bytes, const char* size) {
  const std::string name = std::string("BM_ReplyScan/") + vltg::testing::ShapeName(shape) + "/" + size;
  benchmark::RegisterBenchmark((name + "/paused").c_str(), BM_ReplyScan, shape, bytes, true)
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((name + "/unpaused").c_str(), BM_ReplyScan, shape, bytes, false)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

const int kRegistered = [] {
  Register(ReplyShape::kNested, 7'000, "1000-elements");
  Register(ReplyShape::kNested, 112'000, "16000-elements");
  Register(ReplyShape::kNested, 256 << 10, "256KiB");
  Register(ReplyShape::kNested, 700'000, "100000-elements");
  Register(ReplyShape::kFlat, 256 << 10, "256KiB");
  Register(ReplyShape::kFlat, 1'000'000, "250000-elements");
  Register(ReplyShape::kAttributes, 256 << 10, "256KiB");
  Register(ReplyShape::kAttributes, 1 << 20, "1MiB");
  Register(ReplyShape::kKeptAttributes, 256 << 10, "256KiB");
  Register(ReplyShape::kKeptAttributes, 1 << 20, "1MiB");
  return 0;
}();

}  // namespace
