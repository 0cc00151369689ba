#!/bin/sh
# Shows the Windows demo program under Wine on a virtual X display at each
# given resolution (the LogPixels setting: 96 is 100 %, 144 is 150 %, 192 is
# 200 %) and saves a screenshot of its main window per resolution, and one of
# the status window after a click on "Install Update".
#
#   app/windows/dpi-screens.sh WINDOWS_BUILD OUT [DPI...]   # default 96 144 192
#
# OUT/dpi-N.png is the main window, OUT/dpi-N-status.png the status window;
# OUT/summary.txt lists their sizes.
set -eu
WINDOWS_BUILD="$1"
OUT="$2"
shift 2
[ $# -gt 0 ] || set -- 96 144 192
mkdir -p "$OUT"
export WINEPREFIX="${WINEPREFIX:-$OUT/wine-prefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX" ] || { wine wineboot --init >"$OUT/wineboot.log" 2>&1; wineserver -w; }

n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT INT TERM
sleep 1

geometry() {  # TITLE -> "WxH+X+Y" of the first window whose title starts with TITLE
    DISPLAY=":$n" xwininfo -root -tree | awk -v t="\"$1" 'index($0, t) {
        for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { print $i; exit } }'
}
wait_for() {  # TITLE
    i=0
    while [ $i -lt 300 ]; do
        g="$(geometry "$1")"
        if [ -n "$g" ]; then echo "$g"; return 0; fi
        sleep 0.1
        i=$((i + 1))
    done
    echo "no window \"$1\"" >&2
    return 1
}
shoot() {  # GEOMETRY FILE
    size="${1%%+*}"
    offset="${1#*+}"
    DISPLAY=":$n" import -window root -crop "$size+${offset%%+*}+${offset#*+}" +repage "$2"
}

: >"$OUT/summary.txt"
for dpi in "$@"; do
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >"$OUT/reg.log" 2>&1
    wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels \
        /t REG_DWORD /d "$dpi" /f >>"$OUT/reg.log" 2>&1
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w
    DISPLAY=":$n" wine "$WINDOWS_BUILD/app/windows/quickshifter-update-demo.exe" >"$OUT/dpi-$dpi.log" 2>&1 &
    program=$!
    main="$(wait_for "Torvix - Quick Shifter Update")"
    sleep 2  # the button rule has run and the window is painted
    shoot "$main" "$OUT/dpi-$dpi.png"
    x="${main#*+}"
    y="${x#*+}"
    x="${x%%+*}"
    # The middle of the install button.
    DISPLAY=":$n" xdotool mousemove $((x + 188 * dpi / 96)) $((y + 164 * dpi / 96)) click 1
    status="$(wait_for "MsgForm")"
    sleep 0.3
    shoot "$status" "$OUT/dpi-$dpi-status.png"
    echo "LogPixels $dpi: main window ${main%%+*}, status window ${status%%+*}" >>"$OUT/summary.txt"
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
done
wineserver -k >/dev/null 2>&1 || true
cat "$OUT/summary.txt"
