#!/usr/bin/env bash
# The screenshot set of the stand page: every look in light and dark, and
# the panels and menus. shoot_all.sh OUT_DIR; exits 77 when no engine is
# there to draw them (see shoot.sh).
set -euo pipefail
out=${1:?output folder}
here=$(cd "$(dirname "$0")" && pwd)
args=()
for preset in chrome firefox apple lumra helium; do
  for theme in light dark; do
    args+=("$preset-$theme" "preset=$preset&theme=$theme")
  done
done
args+=(
  lumra-amoled "preset=lumra&theme=amoled"
  suggestions-chrome-light "preset=chrome&theme=light&type=git"
  context-menu-firefox-dark "preset=firefox&theme=dark&menu=ctx"
  selection-menu-apple-light "preset=apple&theme=light&menu=sel"
  tab-menu-chrome-dark "preset=chrome&theme=dark&menu=tab"
  site-info-lumra-light "preset=lumra&theme=light&menu=site"
  menu-lumra-dark "preset=lumra&theme=dark&panel=menu"
  history-lumra-light "preset=lumra&theme=light&panel=history"
  bookmarks-firefox-light "preset=firefox&theme=light&panel=bookmarks"
  downloads-apple-dark "preset=apple&theme=dark&panel=downloads"
  settings-chrome-dark "preset=chrome&theme=dark&panel=settings"
  settings-lumra-light "preset=lumra&theme=light&panel=settings"
  about-helium-light "preset=helium&theme=light&panel=about"
  ai-chrome-dark "preset=chrome&theme=dark&panel=ai"
  recovery-lumra-dark "preset=lumra&theme=dark&panel=recovered"
  tabs-chrome-light "preset=chrome&theme=light&panel=tabs"
  groups-lumra-dark "preset=lumra&theme=dark&panel=groups"
  translate-apple-light "preset=apple&theme=light&panel=translate"
  custom-firefox-dark "preset=firefox&theme=dark&panel=custom"
  notice-apple-dark "preset=apple&theme=dark&status=Закладка добавлена"
  tab-card-firefox-light "preset=firefox&theme=light&menu=card"
  download-strip-chrome-light "preset=chrome&theme=light&vm={\"downloadBubble\":1,\"downloadStyle\":\"bubble\"}"
  address-row-lumra-dark "preset=lumra&theme=dark&vm={\"addressRow\":true}"
)
"$here/shoot.sh" "$out" "${args[@]}"
ls "$out"/*.png | wc -l | xargs echo "shoot_all.sh: screenshots in $out:"
