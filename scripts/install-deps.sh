#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Darvick need. Safe to run again.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev qt6-translations-l10n
  xdg-utils # opens entries and workbooks with the desktop's programs
  libxlsxwriter-dev zlib1g-dev libcli11-dev libexiv2-dev
  libgtest-dev
  fonts-noto-cjk
)
if [ "${1:-}" = "--test" ]; then
  packages+=(xvfb xauth python3 python3-openpyxl clang libclang-rt-14-dev)
  packages+=(libxml2-dev) # the book fuzzer's well-formedness check
  packages+=(desktop-file-utils appstream dpkg-dev binutils man-db file)
  packages+=(heaptrack) # bench/window_memory.sh
  # The window's office under a real window manager, driven as a user would.
  packages+=(openbox xdotool wmctrl imagemagick x11-utils)
  # Share imitation and the walk's peers for the benches.
  packages+=(fuse3 libfuse3-dev bfs fd-find)
  # The web page's tests and bench drive a real browser over its DevTools pipe.
  packages+=(chromium)
fi
# The Calc back end: the LibreOffice SDK to build it, and the office users get (libreoffice-calc), which
# also runs headless for the CLI and the tests, with its Japanese menus for the window.
packages+=(libreoffice-dev libreoffice-calc libreoffice-l10n-ja)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
