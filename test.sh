#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Extra arguments go to CMake.
# Warnings are errors here: this is the developers' and CI's build.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${QT_BUILD_DIR:-$top/build}"
"$top/tools/dev/setup.sh" "$build" -DCMAKE_COMPILE_WARNING_AS_ERROR:BOOL=ON "$@"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
