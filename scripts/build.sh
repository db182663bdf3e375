#!/usr/bin/env bash
# Configures and builds into build/ (or $LUMRA_BUILD_DIR), with the tests
# (and so the test driver) unless LUMRA_BUILD_TESTS=OFF. Extra args go to
# cmake --build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${LUMRA_BUILD_DIR:-build}
JOBS=${LUMRA_JOBS:-$(nproc)}
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${LUMRA_BUILD_TYPE:-Debug} \
    -DLUMRA_BUILD_TESTS=${LUMRA_BUILD_TESTS:-ON} >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$JOBS" "$@"
