#!/bin/sh
# Host side of the VM end-to-end test: fetches the kernel and udev (cached), computes
# the in-process reference reports, packs the programs and the guest script into an
# initramfs, boots it under qemu with a hard time limit and reports the guest's checks.
# With --wine-cli the guest also runs the Windows build under the host's Wine (shared
# with the VM read-only; the program itself goes in the initramfs, so the checkout
# may be anywhere, /tmp included). A missing Windows build skips that part with a message,
# unless QS_VM_REQUIRE_WINE=1 (as scripts/test.sh sets it): then it is an error.
set -eu
export LC_ALL=C

usage() {
    echo "usage: $0 --cli PATH --sim PATH --probe PATH --reference PATH --rule PATH --vendor ID --work DIR [--timeout S] [--wine-cli PATH]" >&2
    exit 64
}
CLI="" WINE_CLI="" SIM="" PROBE="" REFERENCE="" RULE="" VENDOR="" WORK="" TIMEOUT=300
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || usage
    case "$1" in
        --cli) CLI="$2" ;;
        --sim) SIM="$2" ;;
        --probe) PROBE="$2" ;;
        --reference) REFERENCE="$2" ;;
        --rule) RULE="$2" ;;
        --vendor) VENDOR="$2" ;;
        --work) WORK="$2" ;;
        --timeout) TIMEOUT="$2" ;;
        --wine-cli) WINE_CLI="$2" ;;
        *) usage ;;
    esac
    shift 2
done
[ -n "$SIM" ] && [ -n "$PROBE" ] && [ -n "$REFERENCE" ] && [ -n "$RULE" ] && [ -n "$VENDOR" ] && [ -n "$WORK" ] || usage

HERE="$(cd "$(dirname "$0")" && pwd)"
VM="$HERE/../../scripts/vm"
SCENARIOS="both none no-boot-return flagcount-12 reply-twice reply-late"
start=$(date +%s)

for tool in qemu-system-x86_64 busybox cpio xz; do
    command -v "$tool" >/dev/null 2>&1 || { echo "vm-test: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

WINE_NOTE=""
if [ -n "$WINE_CLI" ]; then
    why=""
    if [ -z "$CLI" ]; then why="the Linux quickshifter-cli is not built"
    elif [ ! -f "$WINE_CLI" ]; then why="$WINE_CLI is missing (scripts/test-windows.sh builds it)"
    elif ! command -v wine >/dev/null 2>&1; then why="wine is missing (scripts/setup.sh installs it)"
    fi
    if [ -n "$why" ]; then
        if [ "${QS_VM_REQUIRE_WINE:-0}" = 1 ]; then
            echo "vm-test: the run under Wine is required, but $why" >&2
            exit 1
        fi
        WINE_NOTE="vm-test: SKIPPED the Windows build under Wine: $why"
        echo "$WINE_NOTE"
        WINE_CLI=""
    fi
fi

CACHE="$("$VM/fetch.sh")"

rm -rf "$WORK"
mkdir -p "$WORK/payload/ref"
cp "$HERE/guest.sh" "$HERE/guest-wine.sh" "$WORK/payload/"
chmod +x "$WORK/payload/guest.sh"
# The Windows program travels in the initramfs: the guest sees the host's root, but
# in a chroot with a tmpfs over /tmp, which would hide a checkout under /tmp.
GUEST_WINE_CLI=""
if [ -n "$WINE_CLI" ]; then
    cp "$WINE_CLI" "$WORK/payload/quickshifter-cli.exe"
    GUEST_WINE_CLI=/test/quickshifter-cli.exe
fi
printf 'VENDOR=%04x\nSCENARIOS="%s"\nWINE_CLI="%s"\n' "$((VENDOR))" "$SCENARIOS" "$GUEST_WINE_CLI" > "$WORK/payload/config"

# What each scenario must leave in the controller, from an in-process run on this host.
for s in $SCENARIOS; do
    "$REFERENCE" "$s" "$WORK/$s.reference" > "$WORK/$s.reference.log"
    grep -E '^(present|personality|pages-written|third-record-flag|config-record|changed)' \
        "$WORK/$s.reference" > "$WORK/payload/ref/$s.memory"
done

programs="$SIM $PROBE"
[ -n "$CLI" ] && programs="$programs $CLI"
# shellcheck disable=SC2086  # programs is a list of paths without spaces
"$VM/mkinitramfs.sh" "$CACHE" "$WORK/initramfs.cpio.gz" "$WORK/payload" $programs \
    "$RULE:/lib/udev/rules.d/$(basename "$RULE")"

# Wine runs from the host's root, and its fresh prefix (about 700 MB) lives in the
# guest's memory.
if [ -n "$WINE_CLI" ]; then export QS_VM_SHARE_ROOT=1 QS_VM_MEMORY=3072; fi
set +e
"$VM/boot.sh" "$CACHE" "$WORK/initramfs.cpio.gz" "$TIMEOUT" > "$WORK/console.log" 2>&1
status=$?
set -e
tr -d '\r' < "$WORK/console.log" | grep -E '^(ok|not ok|#|QSVM|vm-boot)' || true
[ -n "$WINE_NOTE" ] && echo "$WINE_NOTE"
echo "vm-test: wall time $(( $(date +%s) - start )) s, guest status $status (console: $WORK/console.log)"
if [ "$status" -ne 0 ]; then
    echo "---- rest of the console ----"
    tr -d '\r' < "$WORK/console.log" | grep -vE '^(ok|not ok|#|QSVM)' | tail -n 100
fi
exit "$status"
