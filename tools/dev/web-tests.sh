#!/usr/bin/env bash
# Builds the browser version and runs its tests in Debian's Chromium (tests/web, docs/web.md).
# Needs the native build (its assets and its scenario runner); about two minutes on 2 cores.
# Usage: tools/dev/web-tests.sh [native-build-dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../.." && pwd)"
native="${1:-$top/build}"

QT_BUILD_DIR="$native" QT_WEB_WARNINGS_AS_ERRORS=1 "$top/web.sh" --build-only
cd "$top/tests/web"
# The lock file pins playwright-core; it drives the installed Chromium and downloads no browser.
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
QT_NATIVE_BINARY="$native/quarterturn" QT_WEB_SITE="${QT_WEB_BUILD_DIR:-$top/build-web}/site" \
  timeout 900 npm test
