#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game in a window. Arguments go to the game.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$top/build"
if ! "$top/tools/dev/setup.sh" "$build"; then
  # ./test.sh makes warnings errors in the same folder; a warning must not keep the game from
  # starting, so the build is tried once more without that.
  if grep -Eq '^CMAKE_COMPILE_WARNING_AS_ERROR:[A-Z]+=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "play: the build failed with warnings as errors; building again without" >&2
    "$top/tools/dev/setup.sh" "$build" -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF
  else
    exit 1
  fi
fi
exec "$build/quarterturn" "$@"
