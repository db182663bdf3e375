#!/usr/bin/env bash
# Builds the fuzz targets with AddressSanitizer and UndefinedBehaviorSanitizer
# into a folder of their own and runs each for a number of seconds.
#
#   scripts/fuzz.sh                  # every target, 20 s each
#   scripts/fuzz.sh 60               # every target, 60 s each
#   scripts/fuzz.sh 60 backup theme  # only fuzz_backup and fuzz_theme
#   scripts/fuzz.sh --build          # build only
#
# LUMRA_FUZZ_DIR  build folder (build-asan)
# LUMRA_JOBS      build jobs (all cores)
#
# Each target runs in LUMRA_FUZZ_DIR/runs/<name>/; a fault leaves its input
# there as "crash-input", which "fuzz_<name> --replay crash-input" runs again.
# The run ends with "N passed, N failed" and fails when any target did.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${LUMRA_FUZZ_DIR:-build-asan}
JOBS=${LUMRA_JOBS:-$(nproc)}

build_only=0
seconds=20
if [[ "${1:-}" == "--build" ]]; then
  build_only=1
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

# Optimised with debug lines, so a report names the line and a run gets far.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMRA_FUZZ=ON -DLUMRA_BUILD_TESTS=OFF \
  >/dev/null
if (($#)); then
  names=("$@")
else
  mapfile -t names < <(ninja -C "$BUILD_DIR" -t targets all | sed -n 's/^fuzz_\([a-z_]*\): phony$/\1/p' | sort -u)
fi
((${#names[@]})) || { echo "fuzz: no fuzz targets found" >&2; exit 1; }
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${names[@]/#/fuzz_}"
((build_only)) && exit 0

# Any report stops the target and counts as its failure.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
passed=0
failed=0
failures=()
for name in "${names[@]}"; do
  exe=$(realpath "$BUILD_DIR/browser/tests/fuzz/fuzz_$name")
  run_dir="$BUILD_DIR/runs/$name"
  rm -rf "$run_dir"
  mkdir -p "$run_dir"
  echo "== fuzz_$name, $seconds s"
  if (cd "$run_dir" && "$exe" "$seconds" >log.txt 2>&1); then
    tail -n1 "$run_dir/log.txt"
    passed=$((passed + 1))
  else
    echo "fuzz_$name FAILED; its report is in $run_dir/log.txt:"
    tail -n 30 "$run_dir/log.txt"
    failed=$((failed + 1))
    failures+=("$name")
  fi
done
((failed == 0)) || echo "failed: ${failures[*]}"
echo "$passed passed, $failed failed"
((failed == 0))
