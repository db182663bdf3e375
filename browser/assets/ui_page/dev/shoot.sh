#!/usr/bin/env bash
# Screenshots of the stand page at 1360 x 860: shoot.sh OUT_DIR [name query]...
# e.g. shoot.sh build/ui_page_shots chrome-dark "preset=chrome&theme=dark"
# Uses WebKitGTK (the program's engine) through wk_run.py, else headless
# Chromium; exits 77 when neither is there.
set -euo pipefail
out=$1; shift
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
page="file://$here/harness.html"

if /usr/bin/python3 -c "import gi; gi.require_version('WebKit2', '4.1')" 2>/dev/null; then
  jobs=()
  while (($# >= 2)); do
    jobs+=("$page?$2&shot=1" "$out/$1.png")
    shift 2
  done
  if [[ -n "${DISPLAY:-}" ]]; then
    /usr/bin/python3 "$here/wk_run.py" shot "${jobs[@]}"
  else
    xvfb-run -a /usr/bin/python3 "$here/wk_run.py" shot "${jobs[@]}"
  fi
  exit 0
fi

browser=$(command -v chromium || command -v chromium-browser || true)
if [[ -z "$browser" ]]; then
  echo "shoot.sh: neither WebKitGTK for Python nor Chromium is installed" >&2
  exit 77
fi
while (($# >= 2)); do
  "$browser" --headless=new --no-sandbox --disable-gpu --hide-scrollbars --window-size=1360,860 \
    --virtual-time-budget=1500 --screenshot="$out/$1.png" "$page?$2&shot=1" >/dev/null 2>&1
  shift 2
done
