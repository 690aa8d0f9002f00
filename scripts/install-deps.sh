#!/usr/bin/env bash
# Installs every system package the build and the tests need (Debian, non-interactive, idempotent).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config python3
  libgtest-dev libbenchmark-dev
  libsnappy-dev nlohmann-json3-dev libssl-dev libbrotli-dev
  clang libclang-rt-14-dev
  libzstd-dev zlib1g-dev libmimalloc-dev python3-dev
  chromium fonts-noto-cjk fonts-inter fonts-jetbrains-mono
  # The desktop shell: GTK 3 and WebKitGTK (its page processes run in bubblewrap's sandbox),
  # the desktop opener; its window tests: a virtual display, X11 tools, network namespaces.
  libgtk-3-dev libwebkit2gtk-4.1-dev bubblewrap xdg-dbus-proxy xdg-utils
  xvfb xauth x11-utils xdotool at-spi2-core iproute2 util-linux
  # The clip editor: FFmpeg and ffprobe for media, previews and exports; the GTK file dialogs of
  # a plain browser (zenity); H.264 and AAC in the shell's web view (GStreamer's libav plugin).
  ffmpeg zenity gstreamer1.0-libav
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Node.js and npm for the web interface (web/ needs Node.js 20.19 or newer).
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  command -v node >/dev/null 2>&1 || $SUDO apt-get install -y -q --no-install-recommends nodejs
  command -v npm >/dev/null 2>&1 || $SUDO apt-get install -y -q --no-install-recommends npm
fi
node "$(dirname "$0")/../web/scripts/check-node.cjs"
