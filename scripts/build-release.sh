#!/usr/bin/env bash
# Installs the dependencies and builds the named targets optimised and
# without tests (so without the test driver) into build-release/ (or
# $LUMRA_RELEASE_DIR). Shared by run.sh and make-setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${LUMRA_RELEASE_DIR:-build-release}
JOBS=${LUMRA_JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMRA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target "$@"
