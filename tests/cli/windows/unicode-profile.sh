#!/bin/sh
# quickshifter-cli.exe for a Windows user whose name has letters outside every ANSI
# code page (Cyrillic and Greek), in a Wine prefix of its own (Wine names the
# profile folder after $USER when the prefix is made):
#   - the run log lands in that user's local application data folder;
#   - --backup-dir with such letters keeps the backup there;
#   - 'backups' finds a backup in the profile's own backups folder;
#   - an answer typed as "y" and ended by "\r\n" (a Windows console or file) counts as yes.
# Wine's output goes to files, never a pipe (its services would keep the pipe open).
#
#   unicode-profile.sh PATH/TO/quickshifter-cli.exe WORK-FOLDER
set -eu
EXE="$1"
WORK="$2"
NAME='Дмитрий-Ελένη'
BACKUPS_WIN='C:\users\Public\Jürgen Дмитрий Ελένη'

export LC_ALL=C.UTF-8  # Wine turns the arguments into UTF-16 by the locale's charset
export WINEPREFIX="$WORK/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export QUICKSHIFTER_CLI_SIM_CLOCK=manual
export USER="$NAME" LOGNAME="$NAME"  # for every Wine process, not only the prefix's making
rm -rf "$WORK"
mkdir -p "$WORK"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT INT TERM
wine wineboot --init >"$WORK/wineboot.log" 2>&1
wineserver -w
PROFILE="$WINEPREFIX/drive_c/users/$NAME"
BACKUPS="$WINEPREFIX/drive_c/users/Public/Jürgen Дмитрий Ελένη"
[ -d "$PROFILE" ] || { echo "FAIL: the prefix has no profile folder named $NAME"; ls "$WINEPREFIX/drive_c/users"; exit 1; }

fail() {
    echo "FAIL: $1"
    for f in "$WORK"/out "$WORK"/err; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
    exit 1
}
cli() { wine "$EXE" "$@" <"$WORK/in" >"$WORK/out" 2>"$WORK/err"; }

: >"$WORK/in"
cli update --yes --simulate both --backup-dir "$BACKUPS_WIN" || fail "update with --backup-dir exited $?"
grep -qx "Update Successful" "$WORK/out" || fail "update did not succeed"
set -- "$BACKUPS"/backup-*.json
[ -f "$1" ] || fail "no backup in $BACKUPS"
FILE="$(basename "$1")"
grep -qF "is kept in $BACKUPS_WIN\\$FILE" "$WORK/err" || fail "the backup's path is not named as it is"
LOG="$PROFILE/AppData/Local/quickshifter/quickshifter.log"
grep -q "install by quickshifter-cli" "$LOG" 2>/dev/null || fail "no run log in $PROFILE/AppData/Local/quickshifter"

mkdir -p "$PROFILE/AppData/Local/quickshifter/backups"
cp "$1" "$PROFILE/AppData/Local/quickshifter/backups/"
cli backups || fail "backups exited $?"
grep -qF "C:\\users\\$NAME\\AppData\\Local\\quickshifter\\backups\\$FILE" "$WORK/out" ||
    fail "backups does not list the backup in the profile's folder"

printf 'y\r\n' >"$WORK/in"
cli update --simulate both || fail "update answered 'y\\r\\n' exited $?"
grep -qx "Update Successful" "$WORK/out" || fail "update answered 'y\\r\\n' did not succeed"
echo "unicode profile: all checks passed"
