#!/bin/sh
# The Windows installer under Wine: built by cpack, installed silently (/S), the
# installed command line runs an update on the simulated controller, the Start-menu
# entry is there, and the uninstaller removes the program and the entry again. The
# portable .zip holds the same program.
set -eu
build="$1"
name="$2"
cd "$build"
log="$build/check-installer"
rm -rf "$log"
mkdir -p "$log"
# A prefix of its own, on Wine's null display driver, whose server ends with the
# last program (the installer does not finish under a persistent wineserver).
export WINEPREFIX="$log/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot --init >"$log/wineboot.txt" 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f >"$log/reg.txt" 2>&1
wineserver -w
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT INT TERM

cpack -G "NSIS64;ZIP" >"$log/cpack.txt" 2>&1 || { cat "$log/cpack.txt"; exit 1; }
unzip -l "$name.zip" >"$log/zip.txt"
for program in quickshifter-cli quickshifter-update quickshifter-update-demo; do
    grep -q "$name/bin/$program.exe" "$log/zip.txt" || { echo "the zip lacks $program.exe"; cat "$log/zip.txt"; exit 1; }
done

dir="$WINEPREFIX/drive_c/Program Files/quickshifter-update"
# NSIS hands parts of its work to a child process that wine does not wait for:
# wait for the outcome itself, for at most a minute.
await() {
    i=0
    while ! eval "$1"; do
        i=$((i + 1))
        [ "$i" -le 120 ] || return 1
        sleep 0.5
    done
}
rm -rf "$dir"
# Wine's output goes to files: the services it starts would keep a pipe open.
wine "$name.exe" /S >"$log/install.txt" 2>&1
await '[ -f "$dir/Uninstall.exe" ] && [ -n "$(find "$WINEPREFIX/drive_c" -name quickshifter-cli.lnk)" ]' ||
    { echo "not installed in $dir, or no Start-menu entry"; exit 1; }
for program in quickshifter-cli quickshifter-update quickshifter-update-demo; do
    [ -f "$dir/bin/$program.exe" ] || { echo "not installed: $dir/bin/$program.exe"; exit 1; }
done
entry="$(find "$WINEPREFIX/drive_c" -name 'quickshifter-cli.lnk' | head -n 1)"
# The window programs' Start-menu entries, named by their labels.
window_entry="$(find "$WINEPREFIX/drive_c" -name 'quickshifter-update.lnk' | head -n 1)"
demo_entry="$(find "$WINEPREFIX/drive_c" -name 'quickshifter-update demo.lnk' | head -n 1)"
[ -n "$window_entry" ] && [ -n "$demo_entry" ] || { echo "no Start-menu entry for the window programs"; exit 1; }

QUICKSHIFTER_CLI_SIM_CLOCK=manual wine "C:\\Program Files\\quickshifter-update\\bin\\quickshifter-cli.exe" \
    update --yes --simulate both --backup-dir "C:\\windows\\temp\\qs-installer-check" >"$log/update.txt" 2>"$log/update-err.txt" \
    || { echo "the installed command line failed"; cat "$log/update.txt" "$log/update-err.txt"; exit 1; }
printf 'Installing Update...\nRequesting Boot Device...\nFound Boot Device\nInstalling Update...\nRequesting Main Device...\nUpdate Successful\n' >"$log/expected.txt"
cmp "$log/update.txt" "$log/expected.txt" || { echo "unexpected output:"; cat "$log/update.txt"; exit 1; }

# _?= runs the uninstaller in place (it cannot remove itself then).
wine "C:\\Program Files\\quickshifter-update\\Uninstall.exe" /S "_?=C:\\Program Files\\quickshifter-update" \
    >"$log/uninstall.txt" 2>&1
await '[ ! -e "$dir/bin/quickshifter-cli.exe" ] && [ ! -e "$dir/bin/quickshifter-update.exe" ] &&
       [ ! -e "$dir/bin/quickshifter-update-demo.exe" ] && [ ! -e "$entry" ] && [ ! -e "$window_entry" ] &&
       [ ! -e "$demo_entry" ]' ||
    { echo "still installed after uninstall, or the Start-menu entry is left"; exit 1; }
echo "installer, installed program and uninstaller work"
