#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game in a window. Arguments go to the game.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$top/tools/dev/setup.sh" "$top/build"
exec "$top/build/quarterturn" "$@"
