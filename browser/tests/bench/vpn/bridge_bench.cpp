// Throughput and connection set-up of the local SOCKS5 bridge on loopback,
// each beside the same work done straight to the server (the baseline).
// The ratio bridge/direct is the figure to watch.

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "vpn/socks/socks_bridge.hpp"
#include "vpn/testing/loopback_servers.hpp"
#include "vpn/testing/socks_test_client.hpp"

namespace lumra::vpn::testing {
namespace {

constexpr std::uint64_t one_gib = std::uint64_t{1} << 30;

// Reads an 8-byte count, then sends that many bytes and closes.
void source_handler(const socks::Socket& sock) {
  std::array<std::uint8_t, 8> head{};
  if (!sock.read_exact(head)) return;
  std::uint64_t left = 0;
  for (std::uint8_t b : head) left = (left << 8) | b;
  static const std::vector<std::uint8_t> chunk(1 << 20, 0xA5);
  while (left > 0) {
    const std::size_t n = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
    if (!sock.write_all(std::span(chunk.data(), n))) return;
    left -= n;
  }
}

struct Rig {
  LoopbackServer source{source_handler};
  LoopbackServer echo{echo_handler};
  std::unique_ptr<socks::SocksBridge> bridge = *socks::SocksBridge::start(socks::route::Direct{});
};

Rig& rig() {
  static Rig r;
  return r;
}

// One stream of `bytes` from the source server, through the bridge or not.
bool pull_stream(bool through_bridge, std::uint64_t bytes) {
  auto& r = rig();
  auto sock = open_client(through_bridge ? r.bridge->port() : r.source.port());
  if (through_bridge && socks_connect(sock, ipv4_request("127.0.0.1", r.source.port())) != 0) return false;
  std::array<std::uint8_t, 8> head{};
  for (int i = 0; i < 8; ++i) head[i] = static_cast<std::uint8_t>(bytes >> (56 - 8 * i));
  if (!sock.write_all(head)) return false;
  std::vector<std::uint8_t> buffer(256 * 1024);
  std::uint64_t got = 0;
  while (got < bytes) {
    auto n = sock.read_some(buffer);
    if (!n || *n == 0) return false;
    got += *n;
  }
  return true;
}

void BM_OneStream1GiB(benchmark::State& state) {
  const bool through_bridge = state.range(0) != 0;
  for (auto _ : state) {
    if (!pull_stream(through_bridge, one_gib)) state.SkipWithError("stream failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * one_gib));
  state.SetLabel(through_bridge ? "bridge" : "direct");
}
BENCHMARK(BM_OneStream1GiB)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// 64 parallel streams sharing 1 GiB.
void BM_Parallel64Streams(benchmark::State& state) {
  const bool through_bridge = state.range(0) != 0;
  constexpr int streams = 64;
  for (auto _ : state) {
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < streams; ++i) {
      threads.emplace_back([&] {
        if (!pull_stream(through_bridge, one_gib / streams)) failed.fetch_add(1);
      });
    }
    for (auto& t : threads) t.join();
    if (failed.load() != 0) state.SkipWithError("a stream failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * one_gib));
  state.SetLabel(through_bridge ? "bridge" : "direct");
}
BENCHMARK(BM_Parallel64Streams)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// From connect to the first echoed byte: TCP only, or TCP + SOCKS5 CONNECT.
void BM_ConnectionSetUp(benchmark::State& state) {
  const bool through_bridge = state.range(0) != 0;
  auto& r = rig();
  for (auto _ : state) {
    auto sock = open_client(through_bridge ? r.bridge->port() : r.echo.port());
    if (through_bridge && socks_connect(sock, ipv4_request("127.0.0.1", r.echo.port())) != 0) {
      state.SkipWithError("CONNECT failed");
      break;
    }
    if (!echo_round_trip(sock, "x")) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  state.SetLabel(through_bridge ? "bridge" : "direct");
}
BENCHMARK(BM_ConnectionSetUp)->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace lumra::vpn::testing

BENCHMARK_MAIN();
