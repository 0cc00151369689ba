#!/bin/sh
# Host side of the VM end-to-end test: fetches the kernel and udev (cached), computes
# the in-process reference reports, packs the programs and the guest script into an
# initramfs, boots it under qemu with a hard time limit and reports the guest's checks.
set -eu
export LC_ALL=C

usage() {
    echo "usage: $0 --cli PATH --sim PATH --probe PATH --reference PATH --rule PATH --vendor ID --work DIR [--timeout S]" >&2
    exit 64
}
CLI="" SIM="" PROBE="" REFERENCE="" RULE="" VENDOR="" WORK="" TIMEOUT=300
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
        *) usage ;;
    esac
    shift 2
done
[ -n "$SIM" ] && [ -n "$PROBE" ] && [ -n "$REFERENCE" ] && [ -n "$RULE" ] && [ -n "$VENDOR" ] && [ -n "$WORK" ] || usage

HERE="$(cd "$(dirname "$0")" && pwd)"
VM="$HERE/../../scripts/vm"
SCENARIOS="both none no-boot-return flagcount-12"
start=$(date +%s)

for tool in qemu-system-x86_64 busybox cpio xz; do
    command -v "$tool" >/dev/null 2>&1 || { echo "vm-test: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

CACHE="$("$VM/fetch.sh")"

rm -rf "$WORK"
mkdir -p "$WORK/payload/ref"
cp "$HERE/guest.sh" "$WORK/payload/guest.sh"
chmod +x "$WORK/payload/guest.sh"
printf 'VENDOR=%04x\nSCENARIOS="%s"\n' "$((VENDOR))" "$SCENARIOS" > "$WORK/payload/config"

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

set +e
"$VM/boot.sh" "$CACHE" "$WORK/initramfs.cpio.gz" "$TIMEOUT" > "$WORK/console.log" 2>&1
status=$?
set -e
tr -d '\r' < "$WORK/console.log" | grep -E '^(ok|not ok|#|QSVM|vm-boot)' || true
echo "vm-test: wall time $(( $(date +%s) - start )) s, guest status $status (console: $WORK/console.log)"
if [ "$status" -ne 0 ]; then
    echo "---- rest of the console ----"
    tr -d '\r' < "$WORK/console.log" | grep -vE '^(ok|not ok|#|QSVM)' | tail -n 100
fi
exit "$status"
