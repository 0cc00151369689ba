#!/bin/sh
# The Windows installer under Wine: built by cpack, installed silently (/S), the
# installed command line runs an update on the simulated controller, the Start-menu
# entry is there, and the uninstaller removes the program and the entry again. The
# portable .zip holds the same program. Runs in the Wine prefix of the test run
# (scripts/test-windows.sh), or a fresh one of its own.
set -eu
build="$1"
name="$2"
cd "$build"
log="$build/check-installer"
rm -rf "$log"
mkdir -p "$log"
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="$log/prefix"
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wine wineboot --init >"$log/wineboot.txt" 2>&1
fi

cpack -G "NSIS64;ZIP" >"$log/cpack.txt" 2>&1 || { cat "$log/cpack.txt"; exit 1; }
unzip -l "$name.zip" >"$log/zip.txt"
grep -q "$name/bin/quickshifter-cli.exe" "$log/zip.txt" || { echo "the zip lacks quickshifter-cli.exe"; cat "$log/zip.txt"; exit 1; }

dir="$WINEPREFIX/drive_c/Program Files/quickshifter-update"
rm -rf "$dir"
# Wine's output goes to files: the services it starts would keep a pipe open.
wine "$name.exe" /S >"$log/install.txt" 2>&1
wineserver -w || true
[ -f "$dir/bin/quickshifter-cli.exe" ] || { echo "not installed: $dir/bin/quickshifter-cli.exe"; exit 1; }
[ -f "$dir/Uninstall.exe" ] || { echo "no uninstaller"; exit 1; }
entry="$(find "$WINEPREFIX/drive_c" -name 'quickshifter-cli.lnk' | head -n 1)"
[ -n "$entry" ] || { echo "no Start-menu entry"; exit 1; }

QUICKSHIFTER_CLI_SIM_CLOCK=manual wine "C:\\Program Files\\quickshifter-update\\bin\\quickshifter-cli.exe" \
    update --yes --simulate both --backup-dir "C:\\windows\\temp\\qs-installer-check" >"$log/update.txt" 2>"$log/update-err.txt" \
    || { echo "the installed command line failed"; cat "$log/update.txt" "$log/update-err.txt"; exit 1; }
printf 'Installing Update...\nRequesting Boot Device...\nFound Boot Device\nInstalling Update...\nRequesting Main Device...\nUpdate Successful\n' >"$log/expected.txt"
cmp "$log/update.txt" "$log/expected.txt" || { echo "unexpected output:"; cat "$log/update.txt"; exit 1; }

# _?= runs the uninstaller in place, so this waits for it to finish.
wine "C:\\Program Files\\quickshifter-update\\Uninstall.exe" /S "_?=C:\\Program Files\\quickshifter-update" \
    >"$log/uninstall.txt" 2>&1
wineserver -w || true
[ ! -e "$dir/bin/quickshifter-cli.exe" ] || { echo "still installed after uninstall"; exit 1; }
[ ! -e "$entry" ] || { echo "the Start-menu entry is left: $entry"; exit 1; }
echo "installer, installed program and uninstaller work"
