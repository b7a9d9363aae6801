#!/usr/bin/env bash
# Installs the Debian packages listed in packages.txt that are missing, then configures and
# builds. Usage: tools/dev/setup.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../.." && pwd)"
build="${1:-$top/build}"
shift || true

"$here/install-packages.sh" "$here/packages.txt"

cmake -S "$top" -B "$build" -G Ninja "$@"
cmake --build "$build"
