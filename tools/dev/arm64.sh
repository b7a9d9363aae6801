#!/usr/bin/env bash
# The engine, the game, the host, the tools and their tests built for 64-bit ARM Linux (a phone's
# processor: unsigned char, weaker memory order) with Debian's cross compiler, and the tests run
# under qemu-aarch64. Installs what is missing first.
# Usage: tools/dev/arm64.sh [build-dir] [extra cmake arguments...]
# QT_JOBS sets the parallel build and test jobs (default: the usable cores).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../.." && pwd)"
build="${1:-$top/build-arm64}"
shift || true
jobs="${QT_JOBS:-$(nproc)}"

"$here/install-packages.sh" "$here/packages.txt" "$here/packages-arm64.txt"

# No JNI: the machine's JVM is built for the machine, not for ARM64, and the JNI tests run it in
# the test program; they run in the native build. No benchmarks: times under an emulator say
# nothing about a phone.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_DISABLE_FIND_PACKAGE_JNI=ON -DQT_BUILD_BENCHMARKS=OFF "$@"
cmake --build "$build" -j "$jobs"

# Left out, each for a fault of qemu's user-mode emulation, not of the game (both run natively):
# - a child forked from a program with threads cannot start threads of its own: qemu 7.2 stops
#   it with an assertion (CanvasFrames.AForkedChildDrawsOnThreadsOfItsOwn);
# - posix_spawn reports a program that cannot be started as started, since qemu runs the
#   shared-memory child of the C library as a copy (OpenLinkTest.AMissingOpenerIsReported).
excluded='^(CanvasFrames\.AForkedChildDrawsOnThreadsOfItsOwn|OpenLinkTest\.AMissingOpenerIsReported)$'
ctest --test-dir "$build" --output-on-failure -j "$jobs" -E "$excluded"
