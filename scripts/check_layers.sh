#!/usr/bin/env bash
# The include rule between the layers (docs/ARCHITECTURE.md): the core (settings, explore, grid,
# transfer, fileops, platform outside their gui/ folders) is plain C++ and includes no Qt header, no
# gui/ folder and nothing of the window's own folders; the command line includes no gui/ folder and no
# window folder; nothing outside app/ includes app/ (the window's parts reach it through
# ui::WindowHost). Prints each breach and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

window='"(app|ui|browser|about)/|"[a-z_/]*gui/'
status=0
breach() {
  echo "include rule: $1" >&2
  status=1
}

core=(src/settings src/explore src/grid src/transfer src/fileops src/platform)
while IFS= read -r line; do
  breach "core includes the window or Qt: $line"
done < <(grep -rnE --include='*.h' --include='*.cpp' "^#include ($window|<Q)" "${core[@]}" | grep -v '/gui/' || true)

while IFS= read -r line; do
  breach "the command line includes the window or Qt: $line"
done < <(grep -rnE --include='*.h' --include='*.cpp' "^#include ($window|<Q)" src/cli || true)

while IFS= read -r line; do
  breach "a window part includes app/: $line"
done < <(grep -rnE --include='*.h' --include='*.cpp' '^#include "app/' src --exclude-dir=app || true)

exit "$status"
