#!/usr/bin/env bash
# Keeps N cores (default: all) busy with a compile-like load (g++ at -O2 on
# a template-heavy file, over and over) until stopped with Ctrl+C or a
# signal, so a test run can be tried on a loaded machine:
#   scripts/load.sh 8 &  LUMRA_JOBS=2 scripts/test.sh;  kill %1
set -euo pipefail
N=${1:-$(nproc)}
work=$(mktemp -d)
trap 'kill 0 2>/dev/null; rm -rf "$work"' EXIT INT TERM
cat > "$work/load.cpp" <<'CPP'
#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <variant>
#include <vector>
template <int N> struct Fold {
  static std::string run(std::map<std::string, std::vector<int>>& m) {
    std::regex r("[a-z]+" + std::to_string(N));
    std::variant<int, double, std::string> v = std::to_string(N);
    m[std::get<std::string>(v)].push_back(N);
    std::sort(m[std::get<std::string>(v)].begin(), m[std::get<std::string>(v)].end());
    return std::regex_replace(Fold<N - 1>::run(m), r, "x");
  }
};
template <> struct Fold<0> {
  static std::string run(std::map<std::string, std::vector<int>>&) { return {}; }
};
int main() {
  std::map<std::string, std::vector<int>> m;
  return static_cast<int>(Fold<120>::run(m).size());
}
CPP
echo "load: $N compile loops (pid $$); stop with kill $$"
for ((i = 0; i < N; i++)); do
  (while :; do g++ -std=c++20 -O2 -c "$work/load.cpp" -o "$work/load-$i.o" 2>/dev/null || true; done) &
done
wait
