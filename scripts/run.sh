#!/bin/sh
# Sets up what is missing, builds, and runs the main job: the program wired to the
# built-in simulated controller.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j "${JOBS:-2}"
if [ -x build/app/quickshifter-update-demo ]; then
    exec build/app/quickshifter-update-demo "$@"
fi
if [ -x build/device/qs-list ]; then
    exec build/device/qs-list "$@"
fi
echo "nothing to run yet" >&2
exit 1
