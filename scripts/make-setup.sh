#!/usr/bin/env bash
# One command from a fresh Debian 12 machine to LUMRA Setup: installs the
# dependencies, builds the optimised browser without tests and the installer
# that carries it, and says where the installer is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-release.sh lumra-setup
echo "LUMRA Setup: $(pwd)/${LUMRA_RELEASE_DIR:-build-release}/setup/installer/lumra-setup"
