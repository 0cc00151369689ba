#!/bin/sh
# The Windows installer under Wine, as a user meets it:
#  - built by cpack and signed with a throwaway code-signing certificate made here;
#    the installer, the uninstaller inside it and every program (installed and in the
#    portable .zip) carry a signature that osslsigncode verifies against it;
#  - installed silently (/S) over an earlier build that named its "Apps & features"
#    entry after its version: one entry is left, with the product's name, version,
#    icon and size; a Start-menu folder "Quick Shifter Update" without a version holds
#    the window program and its demo, and nothing else; the user's PATH is untouched;
#  - the installed command line runs an update on the simulated controller;
#  - installed again with /ADDTOPATH: the user's PATH gains the program folder and
#    keeps what it held; a later install without the option keeps it there;
#  - uninstalled silently: programs, shortcuts, the entry and the PATH entry go, the
#    user's backups and run log in %LOCALAPPDATA%\quickshifter stay.
#
#   check-installer.sh BUILD_DIR PACKAGE_NAME VERSION PUBLISHER
set -eu
build="$1"
name="$2"
version="$3"
publisher="$4"
cd "$build"
log="$build/check-installer"
# A prefix of its own, on Wine's null display driver, whose server ends with the
# last program: "wineserver -w" then waits for everything a program started (the
# uninstaller runs a copy of itself from the temporary folder and returns at once).
export WINEPREFIX="$log/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A stale server of an interrupted run would hold the old prefix.
wineserver -k >/dev/null 2>&1 && wineserver -w || true
rm -rf "$log"
mkdir -p "$log"
fail() { echo "$*"; exit 1; }
# Whatever stops the script names the step it was in.
step="setting up"
finish() {
    status=$?
    wineserver -k >/dev/null 2>&1 || true
    [ "$status" -eq 0 ] || echo "check-installer: failed while $step (logs in $log)"
}
trap finish EXIT
trap 'exit 1' INT TERM

step="making the Wine prefix"
wine wineboot --init >"$log/wineboot.txt" 2>&1 || { cat "$log/wineboot.txt"; fail "wineboot failed"; }
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f >"$log/reg.txt" 2>&1 ||
    { cat "$log/reg.txt"; fail "wine reg failed"; }
wineserver -w
# Runs a Windows program to its end (Wine's output goes to files: its services would
# keep a pipe open).
run() {
    out="$1"
    shift
    wine "$@" >"$log/$out.txt" 2>&1 || return 1
    wineserver -w
}

step="building and signing"
# ---- build and sign -----------------------------------------------------------------
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quick Shifter Update test signing" \
    -addext extendedKeyUsage=codeSigning -addext keyUsage=critical,digitalSignature \
    -keyout "$log/key.pem" -out "$log/cert.pem" >"$log/openssl.txt" 2>&1
echo "throwaway-$$" >"$log/password.txt"
openssl pkcs12 -export -inkey "$log/key.pem" -in "$log/cert.pem" -out "$log/cert.p12" \
    -passout "file:$log/password.txt" >>"$log/openssl.txt" 2>&1

# The earlier build: another version, made as the first installers were, by CPack's
# own NSIS script: an entry and a Start-menu folder named after the version, another
# folder, unsigned.
QS_SIGN_PKCS12="" cpack -G NSIS64 -D CPACK_MODULE_PATH= -D CPACK_PACKAGE_VERSION=2.0.0 \
    -D CPACK_PACKAGE_FILE_NAME=earlier-build-win64 -D CPACK_PACKAGE_INSTALL_DIRECTORY=quickshifter-update \
    -D "CPACK_PACKAGE_INSTALL_REGISTRY_KEY=quickshifter-update 2.0.0" -D "CPACK_NSIS_PACKAGE_NAME=quickshifter-update 2.0.0" \
    -D "CPACK_PACKAGE_EXECUTABLES=quickshifter-update;quickshifter-update" \
    -D "CPACK_PACKAGE_VENDOR=quickshifter-update developers" \
    -D "CPACK_NSIS_DEFINES=Target amd64-unicode" -D 'CPACK_NSIS_INSTALL_ROOT=$PROGRAMFILES64' \
    -D CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL=ON >"$log/cpack-earlier.txt" 2>&1 ||
    { cat "$log/cpack-earlier.txt"; fail "cpack failed for the earlier build"; }
QS_SIGN_PKCS12="$log/cert.p12" QS_SIGN_PASSWORD_FILE="$log/password.txt" QS_SIGN_TIMESTAMP_URL="" \
    cpack -G "NSIS64;ZIP" >"$log/cpack.txt" 2>&1 || { cat "$log/cpack.txt"; fail "cpack failed"; }

step="checking the signatures"
verify() {
    osslsigncode verify -CAfile "$log/cert.pem" -in "$1" >"$log/verify.txt" 2>&1 ||
        { cat "$log/verify.txt"; fail "no valid signature on $1"; }
    # Signing and stripping keep the manifest and the version resource (which a
    # program missing from packaging/windows/CMakeLists.txt would lack).
    case "$1" in
        */bin/*.exe)
            wrestool -l "$1" >"$log/resources.txt"
            grep -q -- '--type=24 --name=1 ' "$log/resources.txt" && grep -q -- '--type=16 --name=1 ' "$log/resources.txt" ||
                fail "$1 lost its manifest or version resource";;
    esac
}
verify "$name.exe"
rm -rf "$log/zip"
unzip -q "$name.zip" -d "$log/zip"
for program in quickshifter-cli quickshifter-update quickshifter-update-demo; do
    [ -f "$log/zip/$name/bin/$program.exe" ] || fail "the zip lacks $program.exe"
done
for exe in "$log/zip/$name"/bin/*.exe; do verify "$exe"; done

# ---- reading the prefix -----------------------------------------------------------
# The registry from the prefix's files, which the server writes when it ends.
# reg_values FILE KEY: the "name"=value lines of one key (names and key case-blind).
reg_values() {
    key="[$(printf '%s' "$2" | sed 's/\\/\\\\/g')]" awk '
        BEGIN { key = tolower(ENVIRON["key"]) }
        /^\[/ { on = (index(tolower($0), key) == 1); next }
        on && /^"/' "$WINEPREFIX/$1"
}
reg_value() {
    reg_values "$1" "$2" | name="\"$3\"=" awk '
        index(tolower($0), tolower(ENVIRON["name"])) == 1 { sub(/^"[^"]*"=/, ""); print; exit }'
}
uninstall_root='Software\Microsoft\Windows\CurrentVersion\Uninstall'
entries() {
    grep -i '^\[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\quickshifter' "$WINEPREFIX/system.reg" |
        sed 's/^\[[^]]*\\\\\([^\\]*\)\].*/\1/'
}
user_path() { reg_value user.reg 'Environment' PATH; }

program_files="$WINEPREFIX/drive_c/Program Files"
dir="$program_files/Quick Shifter Update"
win_dir='C:\Program Files\Quick Shifter Update'
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
user="$(ls "$WINEPREFIX/drive_c/users" | grep -v '^Public$' | head -n 1)"
user_data="$WINEPREFIX/drive_c/users/$user/AppData/Local/quickshifter"

step="installing the earlier build and this one over it"
# ---- the earlier build, then this one over it ------------------------------------------
# The user's own PATH, which the installer must keep.
wine reg add 'HKCU\Environment' /v PATH /t REG_EXPAND_SZ /d 'C:\tools;%USERPROFILE%\bin' /f >"$log/reg-path.txt" 2>&1
wineserver -w
run install-earlier earlier-build-win64.exe /S || fail "the earlier build did not install"
[ -f "$program_files/quickshifter-update/bin/quickshifter-cli.exe" ] || fail "the earlier build is not installed"
[ "$(entries)" = "quickshifter-update 2.0.0" ] || fail "the earlier build's entry is missing: $(entries)"
[ -f "$menu/quickshifter-update 2.0.0/quickshifter-update.lnk" ] || fail "the earlier build's Start-menu entry is missing"
# A backup of the user's, which no installer or uninstaller may touch.
mkdir -p "$user_data/backups"
echo '{"format": "quickshifter-backup"}' >"$user_data/backups/backup-20261201T120000Z.json"

run install "$name.exe" /S || fail "the installer failed"
[ "$(entries)" = "quickshifter-update" ] || fail "expected one entry 'quickshifter-update', found: $(entries)"
[ ! -e "$program_files/quickshifter-update" ] || fail "the earlier build's folder is left: $(ls -R "$program_files/quickshifter-update")"
for program in quickshifter-cli quickshifter-update quickshifter-update-demo; do
    [ -f "$dir/bin/$program.exe" ] || fail "not installed: $dir/bin/$program.exe"
done
for exe in "$dir"/bin/*.exe; do verify "$exe"; done
verify "$dir/Uninstall.exe"

key="$uninstall_root\\quickshifter-update"
reg_values system.reg "$key" >"$log/entry.txt"
expect_value() {
    actual="$(reg_value system.reg "$key" "$1")"
    [ "$actual" = "$2" ] || { cat "$log/entry.txt"; fail "$1 is $actual, expected $2"; }
}
expect_value DisplayName '"Quick Shifter Update"'
expect_value DisplayVersion "\"$version\""
expect_value DisplayIcon '"C:\\Program Files\\Quick Shifter Update\\bin\\quickshifter-update.exe"'
expect_value UninstallString '"\"C:\\Program Files\\Quick Shifter Update\\Uninstall.exe\""'
expect_value Publisher "\"$(printf '%s' "$publisher" | sed 's/\\/\\\\/g; s/"/\\"/g')\""
size="$(reg_value system.reg "$key" EstimatedSize)"
case "$size" in
    dword:*) [ $((0x${size#dword:})) -gt 100 ] || fail "EstimatedSize is $size KB";;
    *) cat "$log/entry.txt"; fail "no EstimatedSize";;
esac

# Start menu: the product's folder, without a version, with the two window programs.
ls "$menu" >"$log/menu.txt"
[ -d "$menu/Quick Shifter Update" ] && [ "$(grep -ci quick "$log/menu.txt")" = 1 ] ||
    { cat "$log/menu.txt"; fail "expected one Start-menu folder 'Quick Shifter Update'"; }
(cd "$menu/Quick Shifter Update" && ls) >"$log/shortcuts.txt"
printf 'Quick Shifter Update (demo).lnk\nQuick Shifter Update.lnk\n' | cmp -s - "$log/shortcuts.txt" ||
    { cat "$log/shortcuts.txt"; fail "unexpected Start-menu entries"; }
links_to() { { strings -a "$1"; strings -a -el "$1"; } | grep -q "$2"; }
links_to "$menu/Quick Shifter Update/Quick Shifter Update.lnk" 'quickshifter-update\.exe' &&
    links_to "$menu/Quick Shifter Update/Quick Shifter Update (demo).lnk" 'quickshifter-update-demo\.exe' ||
    fail "a shortcut points elsewhere"
[ "$(user_path)" = 'str(2):"C:\\tools;%USERPROFILE%\\bin"' ] || fail "the user's PATH changed without being asked: $(user_path)"

step="running the installed command line"
# The installed command line works (and writes its run log in the user's folder).
QUICKSHIFTER_CLI_SIM_CLOCK=manual wine "$win_dir\\bin\\quickshifter-cli.exe" \
    update --yes --simulate both --backup-dir 'C:\windows\temp\qs-installer-check' >"$log/update.txt" 2>"$log/update-err.txt" \
    || { cat "$log/update.txt" "$log/update-err.txt"; fail "the installed command line failed"; }
wineserver -w
printf 'Installing Update...\nRequesting Boot Device...\nFound Boot Device\nInstalling Update...\nRequesting Main Device...\nUpdate Successful\n' >"$log/expected.txt"
cmp -s "$log/update.txt" "$log/expected.txt" || { cat "$log/update.txt"; fail "unexpected output"; }
[ -s "$user_data/quickshifter.log" ] || fail "no run log in $user_data"

step="installing with /ADDTOPATH"
# ---- again, with the command line on the user's PATH ---------------------------------
run install-path "$name.exe" /S /ADDTOPATH || fail "the installer failed with /ADDTOPATH"
[ "$(entries)" = "quickshifter-update" ] || fail "expected one entry after installing again, found: $(entries)"
[ "$(user_path)" = 'str(2):"C:\\tools;%USERPROFILE%\\bin;C:\\Program Files\\Quick Shifter Update\\bin"' ] ||
    fail "the program folder is not on the user's PATH: $(user_path)"
# An update keeps that choice (and adds the folder once).
run install-again "$name.exe" /S || fail "the installer failed over the /ADDTOPATH install"
[ "$(user_path)" = 'str(2):"C:\\tools;%USERPROFILE%\\bin;C:\\Program Files\\Quick Shifter Update\\bin"' ] ||
    fail "installing again dropped the choice of PATH: $(user_path)"

step="uninstalling"
# ---- uninstall ------------------------------------------------------------------------
run uninstall "$win_dir\\Uninstall.exe" /S || fail "the uninstaller failed"
[ ! -e "$dir" ] || fail "left after uninstalling: $(cd "$dir" && find .)"
[ ! -e "$menu/Quick Shifter Update" ] || fail "the Start-menu folder is left"
[ -z "$(entries)" ] || fail "the entry is left: $(entries)"
[ "$(user_path)" = 'str(2):"C:\\tools;%USERPROFILE%\\bin"' ] || fail "the user's PATH is not as it was: $(user_path)"
[ -f "$user_data/backups/backup-20261201T120000Z.json" ] && [ -s "$user_data/quickshifter.log" ] ||
    fail "the uninstaller removed the user's backups or run log"
# The uninstaller says so.
grep -q 'Your backups and the run log in $UserData are kept' _CPack_Packages/win64/NSIS64/project.nsi ||
    fail "the uninstaller does not say that it keeps the user's files"
echo "installer signed and verified, installed over an earlier build, uninstalled keeping the user's files"
