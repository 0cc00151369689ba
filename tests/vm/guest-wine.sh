# Sourced by guest.sh after the Linux checks when config names WINE_CLI: the Windows
# build of the command line program runs under Wine against the same simulated
# controller through /dev/uhid and the real hidraw driver. Wine comes from the host,
# whose / the VM shares read-only over virtio-9p; it runs in a chroot there, with
# writable file systems of its own on the places Wine writes to, and the guest's /run
# (udevd's database) so that Wine's HID bus follows udev as on a desktop.

H=/host
WINE_LIMIT=240

wine_setup() {
    for m in virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci \
             9pnet 9pnet_virtio netfs fscache 9p; do
        insmod "/lib/modules/$m.ko" || { echo "# insmod $m failed"; return 1; }
    done
    mkdir -p "$H"
    mount -t 9p -o trans=virtio,version=9p2000.L,ro hostroot "$H" || return 1
    for d in tmp root; do mount -t tmpfs tmpfs "$H/$d" || return 1; done
    for d in proc sys dev run; do mount -o bind "/$d" "$H/$d" || return 1; done
    mkdir -p /dev/shm && mount -t tmpfs tmpfs "$H/dev/shm" || return 1
    # The program came in the initramfs, not from the host: the checkout may be
    # anywhere on the host, /tmp (hidden by the chroot's own) included.
    [ -f "$WINE_CLI" ] || { echo "# $WINE_CLI is not in the initramfs"; return 1; }
    cp "$WINE_CLI" "$H/tmp/quickshifter-cli.exe" || return 1
    return 0
}

# in_host OUTPUT COMMAND...: runs a command of the host's root with Wine's environment
# and a time limit; output in OUTPUT (never a pipe: Wine's services inherit it), exit
# status in $rc.
in_host() {
    out="$1"; shift
    timeout "$WINE_LIMIT" chroot "$H" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin \
        HOME=/root LANG=C.UTF-8 WINEPREFIX=/root/wine-prefix WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml=" "$@" > "$out" 2>&1
    rc=$?
}

# A fresh prefix whose HID bus serves hidraw nodes: its udev backend only starts with
# SDL turned off. One persistent server and its services then serve every scenario.
wine_prefix() {
    in_host /tmp/wineboot.out wine wineboot --init
    echo "# wineboot --init -> $rc"
    [ "$rc" -eq 0 ] || return 1
    in_host /tmp/wineserver-w.out wineserver -w
    key='HKLM\System\CurrentControlSet\Services\winebus'
    in_host /tmp/wine-reg1.out wine reg add "$key" /v "Enable SDL" /t REG_DWORD /d 0 /f
    [ "$rc" -eq 0 ] || return 1
    in_host /tmp/wineserver-w.out wineserver -w
    in_host /tmp/wineserver-p.out wineserver -p
    in_host /tmp/wineboot2.out wine wineboot
    echo "# services started -> $rc"
    return 0
}

# wine_cli NAME ARGS...: the Windows program; output in /tmp/wine-NAME.out.
wine_cli() {
    name="$1"; shift
    in_host "/tmp/wine-$name.out" wine /tmp/quickshifter-cli.exe "$@"
    echo "# wine quickshifter-cli.exe $* -> $rc"
}

# Wine's bus picks a new hidraw node up a moment after the kernel made it.
wine_wait_for_controller() {
    i=0
    while [ $i -lt 20 ]; do
        wine_cli list list
        if [ "$rc" -eq 0 ] && grep -qF "$VENDOR:0502" /tmp/wine-list.out; then return 0; fi
        usleep 500000
        i=$((i + 1))
    done
    return 1
}

wine_start_sim() {
    quickshifter-sim --scenario "$1" --dump "/tmp/wine-$1.dump" > "/tmp/wine-$1.sim.log" 2>&1 &
    SIM_PID=$!
    i=0
    while [ -z "$(ls /sys/class/hidraw 2>/dev/null)" ] && [ $i -lt 200 ]; do usleep 50000; i=$((i + 1)); done
    udevadm settle -t 10
    if wine_wait_for_controller; then ok "wine $1: Wine lists the controller"
    else bad "wine $1: Wine lists the controller"; sed 's/^/#   /' /tmp/wine-list.out; fi
}
wine_stop_sim() {
    kill -TERM "$SIM_PID"
    wait "$SIM_PID"
    expect_eq "wine $1: quickshifter-sim ends cleanly" "$?" 0
    udevadm settle -t 10
    # Wine must see the node leave before the next scenario's device comes.
    i=0
    while [ -n "$(ls /sys/class/hidraw 2>/dev/null)" ] && [ $i -lt 100 ]; do usleep 50000; i=$((i + 1)); done
    usleep 500000
}

# wine_scenario SCENARIO EXIT TEXT [ABSENT]: one update under Wine; its exit status,
# a text it must print and one it must not, then the controller's memory.
wine_scenario() {
    s="$1"
    wine_start_sim "$s"
    wine_cli "update-$s" update --yes
    expect_eq "wine $s: update exits $2" "$rc" "$2"
    expect_text "wine $s: update prints '$3'" "/tmp/wine-update-$s.out" "$3"
    if [ -n "${4:-}" ]; then
        expect_no_text "wine $s: update does not print '$4'" "/tmp/wine-update-$s.out" "$4"
    fi
    wine_stop_sim "$s"
    expect_reference_memory "$s" "/tmp/wine-$s.dump"
}

# The first time a fresh prefix meets the controller and its boot loader, Wine installs
# a driver for each; under the emulated CPU that has made the first update cycle miss
# the controller's return (it came back, Wine did not show it within the program's
# wait), while the same cycle passed once the prefix knew both devices. One unchecked
# cycle first, so the checked ones test the program, not Wine's first installation.
wine_warm_up() {
    quickshifter-sim --scenario both --dump /tmp/wine-warm-up.dump > /tmp/wine-warm-up.sim.log 2>&1 &
    SIM_PID=$!
    i=0
    while [ -z "$(ls /sys/class/hidraw 2>/dev/null)" ] && [ $i -lt 200 ]; do usleep 50000; i=$((i + 1)); done
    udevadm settle -t 10
    wine_wait_for_controller
    wine_cli warm-up update --yes
    kill -TERM "$SIM_PID"; wait "$SIM_PID"
    udevadm settle -t 10
    i=0
    while [ -n "$(ls /sys/class/hidraw 2>/dev/null)" ] && [ $i -lt 100 ]; do usleep 50000; i=$((i + 1)); done
    usleep 500000
}

if wine_setup && wine_prefix; then
    ok "wine: the host's Wine runs in the VM"
    wine_warm_up
    wine_scenario both 0 "Update Successful"
    expect_text "wine both: update went through the boot loader" /tmp/wine-update-both.out "Found Boot Device"
    wine_scenario none 0 "Update Successful" "Found Boot Device"
    wine_scenario no-boot-return 1 "Error Updating Device" "Update Successful"
    wine_scenario flagcount-12 0 "Update Successful"
    in_host /tmp/wineserver-k.out wineserver -k
else
    bad "wine: the host's Wine runs in the VM"
    for f in /tmp/wineboot.out /tmp/wine-reg1.out; do
        [ -f "$f" ] && { echo "# ---- $f"; tail -n 20 "$f" | sed 's/^/#   /'; }
    done
fi
