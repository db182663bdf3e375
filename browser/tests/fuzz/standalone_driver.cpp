// Runs a fuzz entry point without libFuzzer, for compilers that lack it
// (g++): mutates a few seed headers with header tokens, byte flips,
// deletions and splices for a given number of seconds and calls the entry
// point with each input. A fault stops the process through the sanitizers
// or a trap, and the input at fault is written to "crash-input".
//   fuzz_userscript_meta [seconds=60] [seed=1]
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

const std::vector<std::string> kTokens = {
    "// ==UserScript==\n", "// ==/UserScript==\n", "// @", "/* @", " */", "\n", "\r\n", " ", "\t", ",", ":",
    "name", "namespace", "match", "include", "exclude", "exclude-match", "grant", "connect", "require", "resource",
    "run-at", "noframes", "NOFRAMES", "description", "version", "updateurl", "none", "*", "*.", "self", "<all_urls>",
    "*://*/*", "https://", "http://", "file://", "/", "?", "#", "@", "\\", "#sha256=", "#SHA256=ABCDEF", ":ru",
    ":zh-Hans-CN", ":eng", "\xEF\xBB\xBF", "\xE3\x80\x80", "\xC2\xA0", "\xE2\x80\xA8", "/(a+)+$/", "/(/", "/[/",
    "/\\p{L}+/", "((((((((((", "))))))))))", "{1,3}", ".js", "\xFF", "\xC3", "\xF0\x9F\x98\x80", "document-start",
};

const std::vector<std::string> kSeeds = {
    "// ==UserScript==\n// @name A\n// @namespace n\n// @match https://*.a.test/*\n// @include /a\\.test/\n"
    "// @require https://c.test/x.js#sha256=ab\n// @resource r https://c.test/r.css\n// @connect *\n"
    "// @run-at document-end\n// @name:ru Б\n// ==/UserScript==\ncode();\n",
    "\xEF\xBB\xBF// ==UserScript==\r\n/* @grant none */\r\n// @exclude *x*\r\n",
    "",
};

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

std::string mutate(std::string s, std::mt19937_64& rng, const std::vector<std::string>& pool) {
  const int steps = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < steps; ++i) {
    const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 6) {
      case 0:
      case 1: s.insert(at, kTokens[rng() % kTokens.size()]); break;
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

}  // namespace

int main(int argc, char** argv) {
  const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 60;
  std::mt19937_64 rng(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
  std::vector<std::string> pool = kSeeds;
  __sanitizer_set_death_callback(save_current);
  for (int sig : {SIGILL, SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGTRAP}) std::signal(sig, on_fault);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::uint64_t runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    for (int batch = 0; batch < 256; ++batch, ++runs) {
      g_current = mutate(pool[rng() % pool.size()], rng, pool);
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(g_current.data()), g_current.size());
      std::string input = g_current;
      // Keep a bounded pool of recent inputs to splice from and grow on.
      if (pool.size() < 512) pool.push_back(std::move(input));
      else pool[rng() % pool.size()] = std::move(input);
    }
  }
  std::printf("fuzz_userscript_meta: %llu inputs in %ld s, no fault\n", static_cast<unsigned long long>(runs), seconds);
  return 0;
}
