#!/bin/sh
# Builds the test VM's initramfs: busybox, the HID modules, systemd-udevd with its
# rules, the given programs with the shared libraries they load (the VM has no disk
# and no network), and a payload directory that appears as /test in the guest.
# At boot /init mounts the usual file systems, loads hid, uhid and hid-generic,
# starts udevd, runs /test/guest.sh, prints "QSVM-EXIT <status>" and powers off.
#
# usage: scripts/vm/mkinitramfs.sh CACHE OUTPUT.cpio.gz PAYLOAD_DIR [PROGRAM|FILE:DEST ...]
#   PROGRAM      copied to /usr/local/bin with its libraries
#   FILE:DEST    copied to DEST in the guest as is (e.g. a udev rule)
set -eu
export LC_ALL=C

[ $# -ge 3 ] || { echo "usage: $0 CACHE OUTPUT PAYLOAD_DIR [PROGRAM|FILE:DEST ...]" >&2; exit 64; }
CACHE="$1"; OUT="$2"; PAYLOAD="$3"; shift 3

BUSYBOX="$(command -v busybox || true)"
[ -n "$BUSYBOX" ] && file_is_static="$(ldd "$BUSYBOX" 2>&1 || true)"
case "${file_is_static:-}" in
    *"not a dynamic executable"*|*"statically linked"*) ;;
    *) echo "mkinitramfs: a statically linked busybox is needed (busybox-static)" >&2; exit 1 ;;
esac
[ -s "$CACHE/kernel/vmlinux" ] || { echo "mkinitramfs: run scripts/vm/fetch.sh first" >&2; exit 1; }

ROOT="$(mktemp -d)"
chmod 755 "$ROOT"  # the root of the guest, which ordinary users must traverse
trap 'rm -rf "$ROOT"' EXIT
mkdir -p "$ROOT"/bin "$ROOT"/sbin "$ROOT"/usr/bin "$ROOT"/usr/sbin "$ROOT"/usr/local/bin \
         "$ROOT"/lib/modules "$ROOT"/lib/systemd "$ROOT"/lib/udev/rules.d "$ROOT"/etc/udev/rules.d \
         "$ROOT"/proc "$ROOT"/sys "$ROOT"/dev "$ROOT"/run "$ROOT"/tmp "$ROOT"/test

cp "$BUSYBOX" "$ROOT/bin/busybox"
cp "$CACHE"/kernel/modules/*.ko "$ROOT/lib/modules/"

# Copies a dynamically linked program's libraries (and the loader) to the same paths.
copy_libs() {
    out="$(ldd "$1" 2>&1)" || return 0   # static: nothing to copy
    if echo "$out" | grep -q 'not found'; then
        echo "mkinitramfs: libraries of $1 missing on this machine:" >&2
        echo "$out" | grep 'not found' >&2
        exit 1
    fi
    echo "$out" | awk '/=> \// { print $3 } /^\t\/[^ ]+ \(/ { print $1 }' | while read -r lib; do
        [ -e "$ROOT$lib" ] && continue
        mkdir -p "$ROOT$(dirname "$lib")"
        cp -L "$lib" "$ROOT$lib"
    done
}

cp "$CACHE/udev/bin/udevadm" "$ROOT/bin/udevadm"
ln -s /bin/udevadm "$ROOT/lib/systemd/systemd-udevd"
copy_libs "$CACHE/udev/bin/udevadm"
cp "$CACHE"/udev/lib/udev/rules.d/*.rules "$ROOT/lib/udev/rules.d/"
cp "$CACHE/udev/etc/udev/udev.conf" "$ROOT/etc/udev/udev.conf"

for item in "$@"; do
    case "$item" in
        *:*) src="${item%%:*}"; dst="${item#*:}"
             mkdir -p "$ROOT$(dirname "$dst")"; cp "$src" "$ROOT$dst" ;;
        *)   cp "$item" "$ROOT/usr/local/bin/"; copy_libs "$item" ;;
    esac
done
cp -R "$PAYLOAD"/. "$ROOT/test/"

# udev resolves the groups its rules name; an ordinary user for tests of access rights.
cat > "$ROOT/etc/passwd" <<'PASSWD'
root:x:0:0:root:/root:/bin/sh
user:x:1000:1000:an ordinary user:/tmp:/bin/sh
PASSWD
cat > "$ROOT/etc/group" <<'GROUP'
root:x:0:
tty:x:5:
disk:x:6:
kmem:x:15:
dialout:x:20:
cdrom:x:24:
tape:x:26:
audio:x:29:
video:x:44:
input:x:105:
kvm:x:106:
render:x:107:
sgx:x:108:
plugdev:x:46:
user:x:1000:
GROUP

cat > "$ROOT/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/usr/local/bin:/bin:/sbin:/usr/bin:/usr/sbin HOME=/root
mkdir -p /root
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
for m in hid uhid hid-generic; do insmod /lib/modules/$m.ko || echo "QSVM: insmod $m failed"; done
/lib/systemd/systemd-udevd --daemon --resolve-names=never 2>/dev/null
udevadm settle -t 10
status=127
if [ -x /test/guest.sh ]; then
    (cd /test && ./guest.sh)
    status=$?
fi
echo "QSVM-EXIT $status"
sync
poweroff -f
INIT
chmod +x "$ROOT/init"

mkdir -p "$(dirname "$OUT")"
(cd "$ROOT" && find . | sort | cpio -o -H newc --quiet) | gzip -1 > "$OUT.tmp"
mv "$OUT.tmp" "$OUT"
