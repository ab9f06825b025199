#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential clang lld cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-multimedia-dev libqt6svg6
  libgl-dev libxkbcommon-dev
  libxcb1-dev libxcb-xtest0-dev libxcb-image0-dev libxcb-util-dev
  libssl-dev
  libicu-dev
  zlib1g-dev libzstd-dev
  xvfb xauth xdotool xclip x11-utils
  openbox
  fonts-noto-cjk fonts-dejavu-core
  locales
  qt6-translations-l10n
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The program picks its language from the locale; tests run it in both Chinese scripts.
need_locales=0
for l in zh_TW.UTF-8 zh_CN.UTF-8 en_US.UTF-8; do
  if ! locale -a 2>/dev/null | grep -qi "^${l/UTF-8/utf8}$"; then need_locales=1; fi
done
if [ "$need_locales" -eq 1 ]; then
  for l in "zh_TW.UTF-8 UTF-8" "zh_CN.UTF-8 UTF-8" "en_US.UTF-8 UTF-8"; do
    grep -q "^$l" /etc/locale.gen 2>/dev/null || echo "$l" | $SUDO tee -a /etc/locale.gen >/dev/null
  done
  $SUDO locale-gen >/dev/null
fi
