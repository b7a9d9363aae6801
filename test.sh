#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Extra arguments go to CMake.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${QT_BUILD_DIR:-$top/build}"
"$top/tools/dev/setup.sh" "$build" "$@"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
