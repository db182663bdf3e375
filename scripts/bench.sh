#!/usr/bin/env bash
# Builds the optimised program (the same folder and options as scripts/run.sh)
# with the benchmarks, runs the project's benchmarks, then the side-by-side
# start-up bench against two WebKitGTK peers from Debian under Xvfb.
#
#   scripts/bench.sh                 # everything
#   scripts/bench.sh --micro         # only the project's benchmarks
#   scripts/bench.sh --startup       # only the side-by-side start-up bench
#   scripts/bench.sh --trace         # only the program's start-up trace
#   scripts/bench.sh --tabs          # only the 1, 10, 30 pages memory bench
#   scripts/bench.sh --clicks        # the click response with large profiles (only when asked: minutes)
#   scripts/bench.sh --timeline      # the first page's processes and CPU time beside surf (only when asked; perf, root)
#
# LUMRA_RELEASE_DIR   build folder (build-release)
# LUMRA_JOBS          build jobs (all cores)
# LUMRA_BENCH_RUNS    interleaved start-up runs (5)
# LUMRA_STARTUP_BENCH the side-by-side script (/work/shared/bench/startup_rss.py)
# LUMRA_BENCH_FILTER  --benchmark_filter for the project's benchmarks
# LUMRA_BENCH_BASELINE an earlier build's program (a copy of its lumra), run
#                     beside this one in the start-up, trace and tabs benches
# LUMRA_TABS_RUNS     interleaved runs of the tabs bench (3)
# LUMRA_CLICKS_DIR    build folder of the click bench's program (build-release-hooks):
#                     optimised as the other, with the test driver, which that
#                     bench needs to find the controls (a baseline for it must
#                     be such a build too)
# LUMRA_CLICKS_CASES  its cases (import,delete,scripts,bookmarks,sync)
# LUMRA_CLICKS_RUNS   its interleaved runs (1)
#
# The peers (surf, GNOME Web) and perf are installed here when missing, and
# nowhere else: the tests never need them.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${LUMRA_RELEASE_DIR:-build-release}
JOBS=${LUMRA_JOBS:-$(nproc)}
RUNS=${LUMRA_BENCH_RUNS:-5}
STARTUP_BENCH=${LUMRA_STARTUP_BENCH:-/work/shared/bench/startup_rss.py}
BENCHES=(bench_app_state bench_store bench_db bench_adblock bench_vault bench_vpn_socks bench_import)

BASELINE=${LUMRA_BENCH_BASELINE:-}
micro=1
startup=1
trace=1
tabs=1
clicks=0
timeline=0
case "${1:-}" in
  --micro) startup=0 trace=0 tabs=0 ;;
  --startup) micro=0 trace=0 tabs=0 ;;
  --trace) micro=0 startup=0 tabs=0 ;;
  --tabs) micro=0 startup=0 trace=0 ;;
  --clicks) micro=0 startup=0 trace=0 tabs=0 clicks=1 ;;
  --timeline) micro=0 startup=0 trace=0 tabs=0 timeline=1 ;;
  "") ;;
  *) echo "bench: unknown option $1" >&2; exit 2 ;;
esac
PROGRAM=$BUILD_DIR/browser/src/main/lumra

if ((micro || startup || trace || tabs || timeline)); then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMRA_BUILD_TESTS=OFF \
    -DLUMRA_BUILD_BENCH=ON >/dev/null
  targets=(lumra)
  ((micro)) && targets+=("${BENCHES[@]}")
  cmake --build "$BUILD_DIR" -j "$JOBS" --target "${targets[@]}"
fi
CLICKS_DIR=${LUMRA_CLICKS_DIR:-build-release-hooks}
if ((clicks)); then
  cmake -S . -B "$CLICKS_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMRA_BUILD_TESTS=OFF \
    -DLUMRA_TEST_HOOKS=ON >/dev/null
  cmake --build "$CLICKS_DIR" -j "$JOBS" --target lumra
fi

if ((micro)); then
  for b in "${BENCHES[@]}"; do
    exe=$(find "$BUILD_DIR/browser/tests/bench" -type f -name "$b" -perm -u+x | head -n1)
    [[ -n "$exe" ]] || { echo "bench: $b not built" >&2; exit 1; }
    echo "== $b"
    "$exe" ${LUMRA_BENCH_FILTER:+--benchmark_filter="$LUMRA_BENCH_FILTER"}
  done
fi

if ((startup || tabs || clicks || timeline)); then
  missing=()
  if ((startup || tabs || timeline)); then
    command -v surf >/dev/null || missing+=(surf)
    command -v epiphany-browser >/dev/null || missing+=(epiphany-browser)
    command -v perf >/dev/null || missing+=(linux-perf)
  fi
  command -v xdotool >/dev/null || missing+=(xdotool)
  command -v xvfb-run >/dev/null || missing+=(xvfb)
  command -v dbus-run-session >/dev/null || missing+=(dbus)
  if ((${#missing[@]})); then
    sudo=()
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi

# The engine's sandbox needs user namespaces, which containers often lack;
# every program in a run gets the same setting.
under_display() {
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- env WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 "$@"
}
load() { cut -d' ' -f1-3 /proc/loadavg; }

if ((trace)); then
  for program in ${BASELINE:+"$BASELINE"} "$PROGRAM"; do
    echo "== start-up trace of $program, $RUNS runs (load: $(load))"
    under_display python3 scripts/startup_trace.py --runs "$RUNS" "$program"
  done
  echo "== load after: $(load)"
fi

if ((timeline)); then
  echo "== first page's processes beside surf, $RUNS interleaved runs (load: $(load))"
  under_display python3 scripts/start_timeline.py --runs "$RUNS" ${BASELINE:+"$BASELINE"} "$PROGRAM" surf
  echo "== load after: $(load)"
fi

if ((startup)); then
  [[ -f "$STARTUP_BENCH" ]] || { echo "bench: no start-up bench at $STARTUP_BENCH" >&2; exit 1; }
  echo "== start-up, $RUNS interleaved runs (load: $(load))"
  under_display python3 "$STARTUP_BENCH" --runs "$RUNS" ${BASELINE:+"lumra-before=$BASELINE"} \
    "lumra=$PROGRAM" surf=surf "gnome-web=epiphany-browser --new-window"
  echo "== load after: $(load)"
fi

if ((tabs)); then
  echo "== 1, 10 and 30 pages in one window, ${LUMRA_TABS_RUNS:-3} interleaved runs (load: $(load))"
  under_display python3 scripts/tabs_pss.py --runs "${LUMRA_TABS_RUNS:-3}" ${BASELINE:+"lumra-before=$BASELINE"} \
    "lumra=$PROGRAM" "gnome-web=epiphany-browser --new-window|epiphany-browser"
  echo "== load after: $(load)"
fi

if ((clicks)); then
  echo "== click response with large profiles (load: $(load))"
  under_display python3 scripts/click_response.py --runs "${LUMRA_CLICKS_RUNS:-1}" --cases "${LUMRA_CLICKS_CASES:-import,delete,scripts,bookmarks,sync}" \
    ${BASELINE:+"before=$BASELINE"} "lumra=$CLICKS_DIR/browser/src/main/lumra"
  echo "== load after: $(load)"
fi
