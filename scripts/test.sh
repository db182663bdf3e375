#!/usr/bin/env bash
# One command from a fresh Debian 12 machine to a full test run:
# installs dependencies, builds everything and runs every test (end-to-end
# tests under Xvfb). Extra args go to ctest (e.g. -L base, -R json).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR=${LUMRA_BUILD_DIR:-build}
JOBS=${LUMRA_JOBS:-$(nproc)}
cd "$BUILD_DIR"
exec xvfb-run -a -s "-screen 0 1280x800x24" \
  ctest --output-on-failure --no-tests=error -j "$JOBS" "$@"
