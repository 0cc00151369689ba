#!/bin/sh
# Sets up what is missing, builds, and runs the main job: the program wired to the
# built-in simulated controller (scenario "both": a whole update with the boot-loader
# cycle). With a display it opens the window program; without one it runs the same
# update on the command line.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j "${JOBS:-2}" --target quickshifter-update-demo quickshifter-cli

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "Opening the demo window: click \"Install Update\" to watch an update on the simulated controller."
    exec build/app/quickshifter-update-demo "$@"
fi
echo "No display found: running the same update on the command line."
exec build/cli/quickshifter-cli update --yes --simulate both
