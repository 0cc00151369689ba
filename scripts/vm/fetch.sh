#!/bin/sh
# Fetches what the test VM boots: Debian's own kernel (the uncompressed vmlinux, the
# HID modules and those that mount the host's file system over virtio-9p) and udev (systemd-udevd, udevadm, rules). Everything lands in a cache
# directory outside the source tree and is reused; a second run does no network I/O.
#
# usage: scripts/vm/fetch.sh [CACHE]   (default: $QS_VM_CACHE or ~/.cache/quickshifter-vm)
# Prints the cache directory. Needs apt-get, dpkg-deb, xz.
set -eu
export LC_ALL=C

CACHE="${1:-${QS_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quickshifter-vm}}"
mkdir -p "$CACHE"
CACHE="$(cd "$CACHE" && pwd)"

# Several builds may share the cache; one fetch at a time.
exec 9>"$CACHE/.lock"
flock 9

kernel_ready() { [ -s "$CACHE/kernel/vmlinux" ] && [ -f "$CACHE/kernel/modules/9p.ko" ]; }
if kernel_ready && [ -x "$CACHE/udev/bin/udevadm" ]; then
    echo "$CACHE"
    exit 0
fi

log() { echo "vm-fetch: $*" >&2; }

# apt-get download writes into the current directory; as root it warns that the
# sandbox user cannot reach it, which is harmless.
download() {
    (cd "$CACHE/debs" && apt-get download "$@" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2) || true
}

latest_kernel() {
    apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }'
}

mkdir -p "$CACHE/debs"
if ! kernel_ready; then
    pkg="$(latest_kernel)"
    if [ -z "$pkg" ]; then
        log "package lists missing; running apt-get update"
        apt-get update -qq >&2
        pkg="$(latest_kernel)"
    fi
    [ -n "$pkg" ] || { log "cannot resolve linux-image-amd64"; exit 1; }
    ls "$CACHE/debs/${pkg}_"*.deb >/dev/null 2>&1 || { log "downloading $pkg"; download "$pkg"; }
    deb="$(ls "$CACHE/debs/${pkg}_"*.deb | tail -n 1)"
    [ -f "$deb" ] || { log "download of $pkg failed"; exit 1; }

    tmp="$CACHE/kernel.tmp"
    rm -rf "$tmp"
    mkdir -p "$tmp/x" "$tmp/modules"
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$tmp/x" --wildcards \
        './boot/vmlinuz-*' \
        './lib/modules/*/kernel/drivers/hid/hid.ko' \
        './lib/modules/*/kernel/drivers/hid/uhid.ko' \
        './lib/modules/*/kernel/drivers/hid/hid-generic.ko' \
        './lib/modules/*/kernel/drivers/virtio/virtio.ko' \
        './lib/modules/*/kernel/drivers/virtio/virtio_ring.ko' \
        './lib/modules/*/kernel/drivers/virtio/virtio_pci.ko' \
        './lib/modules/*/kernel/drivers/virtio/virtio_pci_legacy_dev.ko' \
        './lib/modules/*/kernel/drivers/virtio/virtio_pci_modern_dev.ko' \
        './lib/modules/*/kernel/net/9p/9pnet.ko' \
        './lib/modules/*/kernel/net/9p/9pnet_virtio.ko' \
        './lib/modules/*/kernel/fs/netfs/netfs.ko' \
        './lib/modules/*/kernel/fs/fscache/fscache.ko' \
        './lib/modules/*/kernel/fs/9p/9p.ko'
    vmlinuz="$(ls "$tmp"/x/boot/vmlinuz-*)"
    # The bzImage carries the kernel as one XZ stream; TCG boots the uncompressed ELF
    # (through its PVH entry) faster than it would decompress it itself.
    offset="$(grep -abo "$(printf '\3757zXZ')" "$vmlinuz" | head -n 1 | cut -d: -f1)"
    [ -n "$offset" ] || { log "no XZ stream in $vmlinuz"; exit 1; }
    tail -c +"$((offset + 1))" "$vmlinuz" | xz -dc --single-stream > "$tmp/vmlinux"
    head -c 4 "$tmp/vmlinux" | grep -q 'ELF' || { log "cut vmlinux is no ELF file"; exit 1; }
    find "$tmp/x/lib/modules" -name '*.ko' -exec mv {} "$tmp/modules/" \;
    basename "$vmlinuz" | sed 's/^vmlinuz-//' > "$tmp/release"
    rm -rf "$tmp/x" "$CACHE/kernel"
    mv "$tmp" "$CACHE/kernel"
    log "kernel $(cat "$CACHE/kernel/release") ready"
fi

if [ ! -x "$CACHE/udev/bin/udevadm" ]; then
    ls "$CACHE/debs/udev_"*.deb >/dev/null 2>&1 || { log "downloading udev"; download udev; }
    deb="$(ls "$CACHE/debs/udev_"*.deb | tail -n 1)"
    [ -f "$deb" ] || { log "download of udev failed"; exit 1; }
    rm -rf "$CACHE/udev.tmp" "$CACHE/udev"
    mkdir -p "$CACHE/udev.tmp"
    dpkg-deb -x "$deb" "$CACHE/udev.tmp"
    rm -rf "$CACHE/udev.tmp/usr/share/doc" "$CACHE/udev.tmp/usr/share/man"
    mv "$CACHE/udev.tmp" "$CACHE/udev"
    log "udev ready"
fi

# The debs are not needed once extracted.
rm -f "$CACHE"/debs/*.deb
echo "$CACHE"
