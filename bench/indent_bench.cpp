// In-process throughput of the reply indenter on a 50 MB list of package objects, the shape of
// the largest replies, streamed through the same 64 KB chunks as the program's output.
#include <benchmark/benchmark.h>

#include <string>

#include "indent.hpp"

namespace {

std::string largeReply() {
    const std::string item = R"({"name":"plugin-xxxxxxxx","version":"1.0.0","deps":["a","b"]})";
    std::string reply = R"({"packages":[)";
    while (reply.size() < 50u * 1024 * 1024) reply += item + ",";
    reply.back() = ']';
    reply += "}";
    return reply;
}

void indentLargeReply(benchmark::State& state) {
    const std::string reply = largeReply();
    std::string buffer;
    std::size_t written = 0;
    for (auto _ : state) {
        buffer.clear();
        veycall::indentInto(reply, buffer, [&](std::string_view piece) { written += piece.size(); });
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(indentLargeReply)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
