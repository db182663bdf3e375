// Runs a fuzz entry point without libFuzzer, for compilers that lack it
// (g++): mutates the target's seeds with its tokens, byte flips, deletions
// and splices for a given number of seconds and calls the entry point with
// each input (the seeds themselves first). A fault stops the process through
// the sanitizers or a trap, and the input at fault is written to
// "crash-input"; "fuzz_x --replay <file>" runs one saved input.
//   fuzz_<target> [seconds=60] [seed=1]
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fuzz/fuzz_corpus.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Present only when a sanitizer runtime is linked in.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

std::string g_current;

// Runs when a sanitizer reports or a trap fires; only write() and _exit() here.
void save_current() {
  const int fd = ::open("crash-input", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    (void)!::write(fd, g_current.data(), g_current.size());
    ::close(fd);
  }
}

void on_fault(int sig) {
  save_current();
  ::_exit(128 + sig);
}

std::string mutate(std::string s, std::mt19937_64& rng, const std::vector<std::string>& pool,
                   const std::vector<std::string>& tokens) {
  const int steps = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < steps; ++i) {
    const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 6) {
      case 0:
      case 1:
        if (!tokens.empty()) s.insert(at, tokens[rng() % tokens.size()]);
        break;
      case 2:
        if (!s.empty()) s.erase(at % s.size(), 1 + rng() % 16);
        break;
      case 3:
        if (!s.empty()) s[at % s.size()] = static_cast<char>(rng());
        break;
      case 4: s.insert(at, 1, static_cast<char>(rng())); break;
      case 5: {
        const std::string& other = pool[rng() % pool.size()];
        if (!other.empty()) s.insert(at, other.substr(rng() % other.size(), 1 + rng() % 64));
        break;
      }
    }
  }
  if (s.size() > 64 * 1024) s.resize(64 * 1024);
  return s;
}

void run_one(const std::string& input) {
  g_current = input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(g_current.data()), g_current.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(save_current);
  for (int sig : {SIGILL, SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGTRAP}) std::signal(sig, on_fault);
  if (argc > 2 && std::strcmp(argv[1], "--replay") == 0) {
    std::ifstream in(argv[2], std::ios::binary);
    run_one(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    return 0;
  }
  const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 60;
  std::mt19937_64 rng(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
  const lumra::fuzz::Corpus corpus = lumra::fuzz::fuzz_corpus();
  std::vector<std::string> pool = corpus.seeds;
  if (pool.empty()) pool.emplace_back();
  for (const auto& seed : pool) run_one(seed);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::uint64_t runs = pool.size();
  while (std::chrono::steady_clock::now() < end) {
    for (int batch = 0; batch < 64; ++batch, ++runs) {
      run_one(mutate(pool[rng() % pool.size()], rng, pool, corpus.tokens));
      // Keep a bounded pool of recent inputs to splice from and grow on.
      if (pool.size() < 512) pool.push_back(g_current);
      else pool[corpus.seeds.size() + rng() % (pool.size() - corpus.seeds.size())] = g_current;
    }
  }
  std::printf("%s: %llu inputs in %ld s, no fault\n", argv[0], static_cast<unsigned long long>(runs), seconds);
  return 0;
}
