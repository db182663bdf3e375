#!/usr/bin/env bash
# Screenshots of the stand page: shoot.sh OUT_DIR [name query]...
# e.g. shoot.sh build/ui_page_shots chrome-dark "preset=chrome&theme=dark"
set -euo pipefail
out=$1; shift
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
browser=$(command -v chromium || command -v chromium-browser || true)
[[ -n "$browser" ]] || { echo "shoot.sh: chromium is not installed" >&2; exit 1; }
while (($# >= 2)); do
  "$browser" --headless=new --no-sandbox --disable-gpu --hide-scrollbars --window-size=1360,860 \
    --virtual-time-budget=1500 --screenshot="$out/$1.png" "file://$here/harness.html?$2&shot=1" >/dev/null 2>&1
  shift 2
done
