#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Darvick need. Safe to run again.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libxlsxwriter-dev libcli11-dev libexiv2-dev
  libgtest-dev
  fonts-noto-cjk
)
if [ "${1:-}" = "--test" ]; then
  packages+=(xvfb xauth python3 python3-openpyxl clang libclang-rt-14-dev)
  packages+=(desktop-file-utils appstream dpkg-dev binutils man-db file)
  packages+=(heaptrack) # bench/window_memory.sh
fi
# The Calc back end: the LibreOffice SDK to build it, a headless office to test it. The window's visible
# office is libreoffice-calc, which conflicts with libreoffice-calc-nogui: a machine that has it keeps it.
packages+=(libreoffice-dev)
if [ "${1:-}" = "--test" ] && ! dpkg-query -W -f='${Status}' libreoffice-calc 2>/dev/null | grep -q 'install ok installed'; then
  packages+=(libreoffice-calc-nogui)
fi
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
