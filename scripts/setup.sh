#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: apt-get runs
# only when a package is missing, and `apt-get update` only then.
set -euo pipefail

PACKAGES=(
  build-essential clang-16 libclang-rt-16-dev llvm-16 cmake ninja-build ccache pkg-config git lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  qt6-httpserver-dev qt6-websockets-dev
  qt6-webengine-dev
  qt6-pdf-dev libheif-dev
  qcoro-qt6-dev
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  libssl-dev nlohmann-json3-dev libyaml-cpp-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev
  libzxing-dev libquazip1-qt6-dev qtkeychain-qt6-dev
  qt6-speech-dev qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng qt6-speech-flite-plugin
  fonts-material-design-icons-iconfont
  fonts-noto-color-emoji
  fonts-droid-fallback
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xfonts-base fonts-dejavu-core libfontconfig-dev libxcb1-dev libxcb-xtest0-dev
  dbus
  qt6-translations-l10n desktop-file-utils
  wamerican
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
