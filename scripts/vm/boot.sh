#!/bin/sh
# Boots the test VM under qemu (software emulation) with a hard time limit. The guest's
# console goes to standard output; the exit status is the guest's /test/guest.sh status
# (from its "QSVM-EXIT n" line), 124 when the time limit struck, 125 when the VM ended
# without that line.
#
# usage: scripts/vm/boot.sh CACHE INITRAMFS [TIMEOUT_SECONDS]   (default 240)
# QS_VM_APPEND adds to the kernel command line (e.g. norandmaps for sanitizer builds).
# QS_VM_MEMORY sets the guest's memory in MiB (default 512). QS_VM_SHARE_ROOT=1 shares
# the host's / read-only with the guest over virtio-9p (mount tag "hostroot"), so the
# guest can run host programs, such as Wine, in a chroot.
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
SHARE=""
if [ "${QS_VM_SHARE_ROOT:-0}" = 1 ]; then
    SHARE="-virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on"
fi
set +e
# SMAP stays off: under TCG every Wine process oopses at iretq with it.
# -k: a qemu that ignores SIGTERM is killed 5 s later; stdin from /dev/null so a
# serial console never waits on the terminal.
timeout -k 5 "$LIMIT" qemu-system-x86_64 \
    -machine pc -accel tcg -cpu max,-smap -smp "${QS_VM_CPUS:-1}" -m "${QS_VM_MEMORY:-512}" $SHARE \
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
