#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Vornix needs.
# Quick and quiet when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang lld libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6sql6-sqlite libxcb1-dev
  qt6-websockets-dev qt6-multimedia-dev qt6-svg-dev qt6-httpserver-dev
  qt6-image-formats-plugins libqt6opengl6-dev qt6-pdf-dev
  qt6-translations-l10n
  qcoro-qt6-dev
  libsqlite3-dev libsodium-dev
  libarchive-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us
  espeak-ng libespeak-ng-dev
  pulseaudio pulseaudio-utils
  ffmpeg
  fonts-katex fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  poppler-utils
  openssl
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
