#!/bin/sh
# Cross-builds the Windows target with mingw-w64 and runs its test suites under
# Wine: GoogleTest is built for Windows from Debian's own sources, a fresh Wine
# prefix is made inside the build folder, and one persistent wineserver serves
# every test process (otherwise each pays Wine's start-up again). No display needed.
#
#   scripts/test-windows.sh            # build-windows/, every Windows suite
#   BUILD=dir scripts/test-windows.sh  # another build folder
#   scripts/test-windows.sh -R Name    # extra arguments go to ctest
set -eu
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
scripts/setup.sh

BUILD="${BUILD:-build-windows}"
. scripts/windows-build.sh

cmake -S . -B "$BUILD" -G Ninja $LAUNCHER -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DQS_WITH_QT=OFF -DQS_BENCH=OFF -DGTest_DIR="$DEPS/lib/cmake/GTest"
cmake --build "$BUILD" -j "$JOBS"

# A fresh prefix per run: Wine remembers devices it saw leave half-installed.
export WINEPREFIX="$BUILD/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# A server still running for the old prefix (an interrupted run) ends first.
wineserver -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
# Wine's output goes to files, never a pipe: its services inherit the descriptors.
wine wineboot --init >"$BUILD/wineboot.log" 2>&1
wineserver -w

# No display: windows are made on Wine's "null" graphics driver, which the window
# classes' tests draw through as on a screen.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f >"$BUILD/wine-reg.log" 2>&1
wineserver -w

# One wineserver for the whole run. A failed test gets two more tries: a few tests
# on the test clock race with the end of a reader thread, which Wine's slower
# thread switches make visible now and then (the report lists them).
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT INT TERM
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -LE slow --repeat until-pass:3 "$@"
echo "Windows tests passed"
