#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Extra arguments go to CMake.
# Warnings are errors here: this is the developers' and CI's build.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${QT_BUILD_DIR:-$top/build}"
"$top/tools/dev/setup.sh" "$build" -DCMAKE_COMPILE_WARNING_AS_ERROR:BOOL=ON "$@"
# The server's tests run on PostgreSQL as well as on SQLite when a PostgreSQL can be started here
# (tools/dev/postgres.sh: a temporary one, as an unprivileged user, removed afterwards); when it
# cannot, they say so, run on SQLite, and skip the rest, each naming why.
"$top/tools/dev/postgres.sh" --or-without ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
# The browser version and its tests in Chromium; QT_WEB_TESTS=0 leaves them out (CI's other
# builds of the same sources).
if [[ "${QT_WEB_TESTS:-1}" != 0 ]]; then
  if ! "$top/tools/dev/web-tests.sh" "$build"; then
    echo "test.sh: the browser build or its tests in Chromium failed (tools/dev/web-tests.sh)" >&2
    exit 1
  fi
fi
