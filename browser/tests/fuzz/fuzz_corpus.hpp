#pragma once

// What the standalone driver starts from for one target: a few valid inputs
// to mutate and the tokens of the input's language to splice in. A libFuzzer
// build ignores it (it starts from nothing or from a corpus folder).

#include <cstdio>
#include <string>
#include <vector>

namespace lumra::fuzz {

struct Corpus {
  std::vector<std::string> seeds;
  std::vector<std::string> tokens;
};

// Defined by each target.
[[nodiscard]] Corpus fuzz_corpus();

// Stops the run as a fault when an invariant does not hold, so the driver
// (or libFuzzer) keeps the input.
[[noreturn]] inline void broken(const char* invariant) {
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  __builtin_trap();
}

inline void check(bool holds, const char* invariant) {
  if (!holds) broken(invariant);
}

}  // namespace lumra::fuzz
