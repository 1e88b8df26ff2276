#!/usr/bin/env bash
# The include rule between the layers (docs/ARCHITECTURE.md): the core (settings, explore, grid,
# transfer, fileops, platform outside their gui/ folders) is plain C++ and includes no Qt header, no
# gui/ folder and nothing of the window's own folders; the command line includes no gui/ folder and no
# window folder; a gui/ folder includes nothing from app/. Prints each breach and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# gui/ files that still reach the main window itself instead of a narrow host interface. This list only
# shrinks: a file leaves it when its handlers get their host interface.
known_app_includes=(
  src/explore/gui/search_conditions.cpp
  src/explore/gui/tree_walk.cpp
  src/fileops/gui/fileops_wiring.cpp
  src/grid/gui/grid_wiring.cpp
  src/transfer/gui/transfer_commands.cpp
)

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
  file="${line%%:*}"
  known=0
  for k in "${known_app_includes[@]}"; do
    [ "$file" = "$k" ] && known=1
  done
  [ "$known" = 1 ] || breach "a gui/ folder includes app/: $line"
done < <(find src -path '*/gui/*' -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
           xargs -0 -r grep -nE '^#include "app/' || true)

for k in "${known_app_includes[@]}"; do
  if ! grep -qE '^#include "app/' "$k" 2>/dev/null; then
    breach "$k no longer includes app/: take it off the list of known exceptions"
  fi
done

exit "$status"
