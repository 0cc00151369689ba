#!/bin/sh
# Runs inside the test VM (busybox sh, as root, udevd running): for each scenario,
# serves the simulated controller through /dev/uhid and drives it with the real
# command line program through hidraw and udev, then checks what it printed, how it
# exited and what the controller's memory holds; then, when the configuration names
# the Windows build, the same under Wine (guest-wine.sh). Prints one "ok"/"not ok" line per
# check; the exit status is the number of failed checks (at most 100).
. ./config

# Backups go to a folder of the test's own (the guest may have no home folder).
export XDG_STATE_HOME=/tmp/state
backup_count() { ls /tmp/state/quickshifter/backups 2>/dev/null | wc -l; }

passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok - $*"; }
bad() { failed=$((failed + 1)); echo "not ok - $*"; }

# expect_eq DESCRIPTION GOT WANT
expect_eq() {
    if [ "$2" = "$3" ]; then ok "$1"; else bad "$1 (got '$2', want '$3')"; fi
}
# expect_text DESCRIPTION FILE TEXT: FILE contains TEXT (fixed string)
expect_text() {
    if grep -qF -- "$3" "$2"; then ok "$1"; else bad "$1 (no '$3' in:)"; sed 's/^/#   /' "$2"; fi
}
# expect_no_text DESCRIPTION FILE TEXT
expect_no_text() {
    if grep -qF -- "$3" "$2"; then bad "$1 ('$3' in:)"; sed 's/^/#   /' "$2"; else ok "$1"; fi
}
# value KEY FILE: the value of the first "KEY value" line of a report
value() { sed -n "s/^$1 //p" "$2" | head -n 1; }

# run NAME COMMAND...: runs a program with a time limit; output in /tmp/NAME.out,
# exit status in $rc.
run() {
    name="$1"; shift
    timeout 120 "$@" > "/tmp/$name.out" 2>&1
    rc=$?
    echo "# $* -> $rc"
}

SIM_PID=""
start_sim() {
    quickshifter-sim --scenario "$1" --dump "/tmp/$1.dump" > "/tmp/$1.sim.log" 2>&1 &
    SIM_PID=$!
    i=0
    while [ -z "$(ls /sys/class/hidraw 2>/dev/null)" ] && [ $i -lt 200 ]; do usleep 50000; i=$((i + 1)); done
    # Late events of the previous scenario's devices must not reach the client.
    udevadm settle -t 10
}
stop_sim() {
    kill -TERM "$SIM_PID"
    wait "$SIM_PID"
    expect_eq "$1: quickshifter-sim ends cleanly" "$?" 0
    udevadm settle -t 10
}

# expect_reference_memory SCENARIO [DUMP]: the memory part of the report must equal
# the in-process run's.
expect_reference_memory() {
    dump="${2:-/tmp/$1.dump}"
    grep -E '^(present|personality|pages-written|third-record-flag|config-record|changed)' "$dump" > "$dump.memory"
    if cmp -s "$dump.memory" "ref/$1.memory"; then
        ok "$1: controller memory as after the in-process run"
    else
        bad "$1: controller memory differs from the in-process run"
        diff "ref/$1.memory" "$dump.memory" | head -n 20 | sed 's/^/#   /'
    fi
}

have_cli() { command -v quickshifter-cli >/dev/null 2>&1; }

# ---- both: the full cycle through the boot loader ------------------------------------
start_sim both
node="$(ls /sys/class/hidraw | head -n 1)"
expect_eq "both: one hidraw node" "$(ls /sys/class/hidraw | wc -l)" 1
udevadm info "/dev/$node" > /tmp/udev-info.out 2>&1
# uhid devices have no USB parent: the IDs come from the HID device above the node.
expect_text "both: the HID device carries the controller's IDs" "/sys/class/hidraw/$node/device/uevent" \
    "HID_ID=0003:0000$(echo "$VENDOR" | tr a-f A-F):00000502"
expect_text "both: the udev rule tags the node for the seat's user" /tmp/udev-info.out ":uaccess:"
run probe qs-vm-probe "$VENDOR" 0502
expect_eq "both: hidraw round trip (GetDeviceInfo)" "$rc" 0

if have_cli; then
    # Without the rule's ACL (no logind here) an ordinary user cannot open the node;
    # the program must say so and name the rule.
    run user-list su -s /bin/sh user -c "quickshifter-cli list"
    expect_eq "both: ordinary user without access: exit 4" "$rc" 4
    expect_text "both: the permission error names the udev rule" /tmp/user-list.out "70-quickshifter.rules"

    run list quickshifter-cli list
    expect_eq "both: list exits 0" "$rc" 0
    expect_text "both: list shows the controller" /tmp/list.out "$VENDOR:0502"

    run inspect-before quickshifter-cli inspect
    expect_eq "both: inspect exits 0" "$rc" 0
    expect_no_text "both: inspect finds work to do" /tmp/inspect-before.out "nothing to do"

    run update quickshifter-cli update --yes
    expect_eq "both: update exits 0" "$rc" 0
    expect_text "both: update reports success" /tmp/update.out "Update Successful"
    expect_text "both: update went through the boot loader" /tmp/update.out "Found Boot Device"
    expect_eq "both: update kept one backup" "$(backup_count)" 1

    udevadm settle -t 10
    run inspect-after quickshifter-cli inspect
    expect_eq "both: inspect after the update exits 0" "$rc" 0
    expect_text "both: nothing left to do after the update" /tmp/inspect-after.out "nothing to do"
fi
stop_sim both
if have_cli; then
    d=/tmp/both.dump
    expect_eq "both: one page written" "$(value pages-written $d)" 1
    expect_eq "both: back as MainDevice" "$(value present $d) $(value personality $d)" "1 MainDevice"
    expect_eq "both: ThirdRecord flag cleared" "$(value third-record-flag $d)" 0x00
    expect_eq "both: marked records 0 and 2 got bit 0x02, 1 and 3 untouched" \
        "$(sed -n 's/^config-record [0-3] //p' $d | tr '\n' ' ')" "0x43 0x41 0x12 0x00 "
    expect_reference_memory both
fi

# ---- none: nothing to correct, nothing written ----------------------------------------
start_sim none
if have_cli; then
    run update quickshifter-cli update --yes
    expect_eq "none: update exits 0" "$rc" 0
    expect_text "none: update reports success" /tmp/update.out "Update Successful"
    expect_no_text "none: no boot loader cycle" /tmp/update.out "Found Boot Device"
    expect_eq "none: no backup for a run that changes nothing" "$(backup_count)" 1
fi
stop_sim none
if have_cli; then
    d=/tmp/none.dump
    expect_eq "none: no page written" "$(value pages-written $d)" 0
    expect_eq "none: no memory byte changed" "$(value changed-bytes $d)" 0
    expect_no_text "none: no write command sent" $d "Write"
    expect_reference_memory none
fi

# ---- no-boot-return: the controller leaves and never comes back ------------------------
start_sim no-boot-return
if have_cli; then
    run update quickshifter-cli update --yes
    expect_eq "no-boot-return: update exits 1" "$rc" 1
    expect_text "no-boot-return: update reports the error" /tmp/update.out "Error Updating Device"
    expect_no_text "no-boot-return: no success claimed" /tmp/update.out "Update Successful"
    udevadm settle -t 10
    run list-gone quickshifter-cli list
    expect_eq "no-boot-return: afterwards no controller is found (exit 3)" "$rc" 3
fi
stop_sim no-boot-return
if have_cli; then
    d=/tmp/no-boot-return.dump
    expect_eq "no-boot-return: no page written" "$(value pages-written $d)" 0
    expect_eq "no-boot-return: the controller is gone" "$(value present $d)" 0
    expect_eq "no-boot-return: ThirdRecord flag cleared before the switch" "$(value third-record-flag $d)" 0x00
    expect_eq "no-boot-return: configuration records untouched" \
        "$(sed -n 's/^config-record [0-3] //p' $d | tr '\n' ' ')" "0x41 0x41 0x10 0x00 "
    expect_reference_memory no-boot-return
fi

# ---- flagcount-12: a FlagTable that claims more records than the section holds ---------
start_sim flagcount-12
if have_cli; then
    run update quickshifter-cli update --yes
    expect_eq "flagcount-12: update exits 0" "$rc" 0
    expect_text "flagcount-12: update reports success" /tmp/update.out "Update Successful"
fi
stop_sim flagcount-12
if have_cli; then
    d=/tmp/flagcount-12.dump
    expect_eq "flagcount-12: one page written" "$(value pages-written $d)" 1
    expect_eq "flagcount-12: the four records all carry bit 0x02" \
        "$(sed -n 's/^config-record [0-3] //p' $d | tr '\n' ' ')" "0x43 0x42 0x43 0x02 "
    expect_reference_memory flagcount-12
fi

# ---- reply-twice: paced, the SecondRecord's reply comes again for the next read --------
# Taken by itself, the copy would make the ThirdRecord's bytes the SecondRecord's.
start_sim reply-twice
if have_cli; then
    kept=$(backup_count)
    run update quickshifter-cli update --yes
    expect_eq "reply-twice: update exits 0" "$rc" 0
    expect_text "reply-twice: update reports success" /tmp/update.out "Update Successful"
    expect_eq "reply-twice: one backup more" "$(backup_count)" $((kept + 1))
fi
stop_sim reply-twice
if have_cli; then
    d=/tmp/reply-twice.dump
    expect_eq "reply-twice: one page written" "$(value pages-written $d)" 1
    expect_text "reply-twice: the controller sent the copy" $d "duplicate-after-next"
    expect_reference_memory reply-twice
    expect_reference_memory both $d
fi

# ---- reply-late: paced, the SecondRecord's reply misses its wait ----------------------
# The late reply answers the next run's first ReadRecordMemory: no run writes from it.
start_sim reply-late
if have_cli; then
    kept=$(backup_count)
    run update quickshifter-cli update --yes
    expect_eq "reply-late: update exits 1" "$rc" 1
    expect_text "reply-late: update reports the error" /tmp/update.out "Error Updating Device"
    expect_eq "reply-late: no backup, nothing written" "$(backup_count)" "$kept"
    tries=1
    while [ "$rc" -ne 0 ] && [ $tries -lt 3 ]; do
        run update-again quickshifter-cli update --yes
        tries=$((tries + 1))
    done
    expect_eq "reply-late: a later run corrects the controller" "$rc" 0
    expect_eq "reply-late: one backup, from the run that wrote" "$(backup_count)" $((kept + 1))
fi
stop_sim reply-late
if have_cli; then
    d=/tmp/reply-late.dump
    expect_eq "reply-late: one page written" "$(value pages-written $d)" 1
    expect_text "reply-late: the controller held a reply back" $d "[late]"
    expect_reference_memory both $d
fi

if ! have_cli; then echo "# quickshifter-cli not in the image: kernel-path checks only"; fi

# ---- the Windows build under Wine, the same scenarios --------------------------------
if [ -n "${WINE_CLI:-}" ]; then . ./guest-wine.sh; fi

for s in $SCENARIOS; do
    for log in "/tmp/$s.sim.log" "/tmp/wine-$s.sim.log"; do
        if [ "$failed" -gt 0 ] && [ -f "$log" ]; then
            echo "# ---- quickshifter-sim log $log"; sed 's/^/#   /' "$log"
        fi
    done
done
echo "# guest: $passed passed, $failed failed"
[ "$failed" -gt 100 ] && failed=100
exit "$failed"
