#!/usr/bin/env bash
# One command from a fresh Debian 12 machine to a running browser:
# installs dependencies, builds an optimised program without tests (and so
# without the test driver) into its own build folder, and starts it with the
# given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-release.sh lumra
BUILD_DIR=${LUMRA_RELEASE_DIR:-build-release}
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display. Start it under Xvfb instead:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x800x24' $BUILD_DIR/browser/src/main/lumra $*" >&2
  exit 2
fi
exec "$BUILD_DIR/browser/src/main/lumra" "$@"
