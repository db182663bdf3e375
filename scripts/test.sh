#!/usr/bin/env bash
# One command from a fresh Debian 12 machine to a full test run:
# installs dependencies, builds everything with the tests (and the test
# driver they start the program with) into build/ and runs every test
# (end-to-end tests under Xvfb). Extra args go to ctest (e.g. -L base, -R json).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${LUMRA_BUILD_DIR:-build}
JOBS=${LUMRA_JOBS:-$(nproc)}
# A folder configured without tests is switched back to a test build.
if [[ -f "$BUILD_DIR/CMakeCache.txt" ]] && ! grep -q '^LUMRA_BUILD_TESTS:BOOL=ON$' "$BUILD_DIR/CMakeCache.txt"; then
  cmake -S . -B "$BUILD_DIR" -DLUMRA_BUILD_TESTS=ON >/dev/null
fi
LUMRA_BUILD_TESTS=ON scripts/build.sh
cd "$BUILD_DIR"
exec xvfb-run -a -s "-screen 0 1280x800x24" \
  ctest --output-on-failure --no-tests=error -j "$JOBS" "$@"
