#!/usr/bin/env bash
# Sanitizer runs, outside the test command.
#
# AddressSanitizer and UndefinedBehaviorSanitizer, in a folder of their own:
# builds the unit tests (every test program without the "e2e" label) and the
# fuzz targets, runs the unit tests with ctest under Xvfb, then each fuzz
# target for a number of seconds.
#
#   scripts/fuzz.sh                  # unit tests, then every target 20 s each
#   scripts/fuzz.sh 60               # unit tests, then every target 60 s each
#   scripts/fuzz.sh 60 backup theme  # only fuzz_backup and fuzz_theme
#   scripts/fuzz.sh --no-tests 60    # every target, no unit tests
#   scripts/fuzz.sh --tests          # the unit tests alone
#   scripts/fuzz.sh --build          # build only
#
# ThreadSanitizer, in a second folder: builds and runs the tests of the parts
# that run threads of their own (TSAN_TESTS below).
#
#   scripts/fuzz.sh --tsan           # add --build to build only
#
# LUMRA_FUZZ_DIR  ASan build folder (build-asan)
# LUMRA_TSAN_DIR  TSan build folder (build-tsan)
# LUMRA_JOBS      build jobs and tests run side by side (all cores)
# Extra ctest arguments go in LUMRA_CTEST_ARGS (e.g. "-R Vault").
#
# Each target runs in LUMRA_FUZZ_DIR/runs/<name>/; a fault leaves its input
# there as "crash-input", which "fuzz_<name> --replay crash-input" runs again.
# The fuzz run ends with "N passed, N failed" and fails when any target did;
# a test's sanitizer report fails that test.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${LUMRA_FUZZ_DIR:-build-asan}
TSAN_DIR=${LUMRA_TSAN_DIR:-build-tsan}
JOBS=${LUMRA_JOBS:-$(nproc)}
read -r -a ctest_extra <<<"${LUMRA_CTEST_ARGS:-}"

# The tests of the threaded parts: the SOCKS5 bridge and the routes over it,
# the import jobs and the vault's save on a worker, the loop's watchdog and
# page forwarder. Program target, then its ctest label.
TSAN_TESTS=(test_vpn_socks:vpn_socks test_vpn:vpn test_app_import:app_import test_app_passwords:app_passwords
            test_app_events:app_events)

build_only=0
run_tests=1
run_fuzz=1
tsan=0
seconds=20
while (($#)); do
  case "$1" in
    --build) build_only=1 ;;
    --tests) run_fuzz=0 ;;
    --no-tests) run_tests=0 ;;
    --tsan) tsan=1 ;;
    *) break ;;
  esac
  shift
done
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
# Named targets are a fuzz run of those alone.
(($#)) && run_tests=0

run_ctest() {
  local dir=$1
  shift
  (cd "$dir" && xvfb-run -a -s "-screen 0 1280x800x24" \
    ctest --output-on-failure --no-tests=error -j "$JOBS" "$@" "${ctest_extra[@]}")
}

if ((tsan)); then
  # Unoptimised, so a report's lines are the source's; line tables are all
  # a report needs, and full debug info would double the build.
  cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DLUMRA_TSAN=ON -DLUMRA_BUILD_TESTS=ON >/dev/null
  targets=("${TSAN_TESTS[@]%%:*}")
  labels=("${TSAN_TESTS[@]##*:}")
  cmake --build "$TSAN_DIR" -j "$JOBS" --target "${targets[@]}"
  ((build_only)) && exit 0
  # The first report stops the program, so the test at fault fails.
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}
  label_re=$(IFS='|'; echo "^(${labels[*]})\$")
  run_ctest "$TSAN_DIR" -L "$label_re"
  exit 0
fi

# Optimised with line tables (-g1), so a report names the line and a run
# gets far. The folder always knows the tests; a fuzz run alone builds none.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DLUMRA_FUZZ=ON -DLUMRA_BUILD_TESTS=ON >/dev/null
names=()
if ((run_fuzz)); then
  if (($#)); then
    names=("$@")
  else
    mapfile -t names < <(ninja -C "$BUILD_DIR" -t targets all | sed -n 's/^fuzz_\([a-z_]*\): phony$/\1/p' | sort -u)
  fi
  ((${#names[@]})) || { echo "fuzz: no fuzz targets found" >&2; exit 1; }
fi
targets=("${names[@]/#/fuzz_}")
((run_tests)) && targets+=(unit_tests)
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${targets[@]}"
((build_only)) && exit 0

# Any report stops the program and counts as its failure.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Third-party memory kept for the process's life by design (lsan.supp says
# which and why); the programs the tests start inherit it.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
# GTK's accessibility bridge keeps the strings it was set up with for the
# rest of the process, and a report of them names only g_malloc, too little
# to suppress; Xvfb has no accessibility bus for it anyway.
export NO_AT_BRIDGE=1
if ((run_tests)); then
  # The fuzz targets' own short ctest runs are left to the longer ones below.
  run_ctest "$BUILD_DIR" -LE '^(e2e|fuzz)$'
fi
((run_fuzz)) || exit 0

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
