#!/usr/bin/env bash
# Installs every build, run and test dependency from Debian's packages.
# Quick when everything is already there: apt is only called for what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git
  libsqlite3-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev
  libargon2-dev libre2-dev zlib1g-dev libpng-dev libqrencode-dev libidn2-dev
  libicu-dev libsecret-1-dev libpam0g-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth imagemagick dbus-x11 nodejs
  xdotool  # the end-to-end tests answer the system's file dialogs with it
  desktop-file-utils  # desktop-file-validate checks the installer's menu entries
  # the UI page's tests and screenshots drive WebKitGTK from Python
  python3-gi python3-gi-cairo gir1.2-webkit2-4.1
  # the private network's tests check the torrc with tor --verify-config
  tor
  # number parsing is tested in the Russian locale the program runs in
  locales
)

# The PAM service that checks the user's own password before saved passwords
# are shown or exported; copied only when missing or changed.
install_pam_service() {
  local src
  src="$(dirname "$0")/../browser/assets/pam/lumra"
  [[ -f "$src" ]] || return 0
  if cmp -s "$src" /etc/pam.d/lumra; then return 0; fi
  local sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  $sudo install -D -m 0644 "$src" /etc/pam.d/lumra
}
install_pam_service

# The locale a Russian desktop gives the program (its decimal mark is a
# comma), generated when missing.
install_test_locale() {
  if locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then return 0; fi
  command -v localedef >/dev/null || return 0
  local sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  $sudo localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
}

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  install_test_locale
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_test_locale
