#!/bin/sh
# Installs the Debian 12 packages that building, testing and running the project need,
# and only those that are missing.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config ccache
libudev-dev
libgtest-dev libgmock-dev libbenchmark-dev
qt6-base-dev qt6-base-dev-tools libgl-dev qt6-tools-dev
fonts-liberation
python3
librsvg2-bin icoutils
clang libclang-rt-14-dev
xvfb xauth imagemagick x11-utils xdotool dbus-daemon python3-dbusmock
qemu-system-x86 busybox-static cpio xz-utils desktop-file-utils
appstream lintian groff-base
g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64 nsis zip unzip osslsigncode openssl
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "setup: installing$missing"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
