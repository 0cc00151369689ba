#!/bin/sh
# Boots the test VM under qemu (software emulation) with a hard time limit. The guest's
# console goes to standard output; the exit status is the guest's /test/guest.sh status
# (from its "QSVM-EXIT n" line), 124 when the time limit struck, 125 when the VM ended
# without that line.
#
# usage: scripts/vm/boot.sh CACHE INITRAMFS [TIMEOUT_SECONDS]   (default 240)
# QS_VM_APPEND adds to the kernel command line (e.g. norandmaps for sanitizer builds).
#
# One virtual CPU by default (QS_VM_CPUS): uhid gives a writing host no back-pressure
# and keeps only 32 events for its reader; on one CPU a reader of higher priority runs
# as soon as the host's write wakes it, while on several emulated CPUs its wake-up can
# lag behind a burst of writes and the kernel drops reports.
set -eu
export LC_ALL=C
[ $# -ge 2 ] || { echo "usage: $0 CACHE INITRAMFS [TIMEOUT]" >&2; exit 64; }
CACHE="$1"; INITRD="$2"; LIMIT="${3:-240}"

LOG="$(mktemp)"
trap 'rm -f "$LOG"' EXIT
set +e
# -k: a qemu that ignores SIGTERM is killed 5 s later; stdin from /dev/null so a
# serial console never waits on the terminal.
timeout -k 5 "$LIMIT" qemu-system-x86_64 \
    -machine pc -accel tcg -cpu max -smp "${QS_VM_CPUS:-1}" -m 512 \
    -nographic -no-reboot -nodefaults -serial stdio -monitor none \
    -kernel "$CACHE/kernel/vmlinux" -initrd "$INITRD" \
    -append "console=ttyS0 quiet loglevel=4 cryptomgr.notests panic=-1 rdinit=/init ${QS_VM_APPEND:-}" \
    < /dev/null 2>&1 | tee "$LOG"
qemu_status=$?
set -e
if [ "$qemu_status" -eq 124 ] || [ "$qemu_status" -eq 137 ]; then
    echo "vm-boot: the VM did not finish within $LIMIT s" >&2
    exit 124
fi
status="$(tr -d '\r' < "$LOG" | sed -n 's/^QSVM-EXIT \([0-9]*\)$/\1/p' | tail -n 1)"
if [ -z "$status" ]; then
    echo "vm-boot: the VM ended without reporting a result" >&2
    exit 125
fi
exit "$status"
