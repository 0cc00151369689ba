#!/bin/sh
# Runs the demo program on Linux (Qt) and on Windows (Win32 under Wine), each on
# a virtual X display without a window manager, clicks "Install Update", and
# compares the main window and the status window pixel by pixel outside the
# text. The screenshots and both programs' status logs stay in OUT.
#
#   app/windows/compare-screens.sh LINUX_BUILD WINDOWS_BUILD [OUT]
set -eu
LINUX_BUILD="$1"
WINDOWS_BUILD="$2"
OUT="${3:-$(mktemp -d)}"
HERE="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$OUT"

free_display() {
    n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    echo "$n"
}

# window_geometry DISPLAY TITLE SIZE -> "WxH+X+Y" of the first window of that
# size whose title starts with TITLE
window_geometry() {
    DISPLAY=":$1" xwininfo -root -tree | awk -v t="\"$2" -v s="$3+" 'index($0, t) {
        for (i = 1; i <= NF; i++) if (index($i, s) == 1) { print $i; exit } }'
}

wait_for() {  # DISPLAY TITLE SIZE
    i=0
    while [ $i -lt 300 ]; do
        g="$(window_geometry "$1" "$2" "$3")"
        if [ -n "$g" ]; then echo "$g"; return 0; fi
        sleep 0.1
        i=$((i + 1))
    done
    echo "no window \"$2\" of $3 on :$1" >&2
    return 1
}

shoot() {  # DISPLAY GEOMETRY FILE
    size="${2%%+*}"
    offset="${2#*+}"
    DISPLAY=":$1" import -window root -crop "$size+${offset%%+*}+${offset#*+}" +repage "$3"
}

run_side() {  # NAME COMMAND...
    name="$1"
    shift
    d="$(free_display)"
    Xvfb ":$d" -screen 0 1024x768x24 -nolisten tcp >"$OUT/$name-xvfb.log" 2>&1 &
    xvfb=$!
    sleep 1
    DISPLAY=":$d" "$@" >"$OUT/$name-program.log" 2>&1 &
    program=$!
    main="$(wait_for "$d" "Torvix - Quick Shifter Update" 379x211)"
    sleep 2  # the button rule has run and the window is painted
    shoot "$d" "$main" "$OUT/$name-main.png"
    x="${main#*+}"
    y="${x#*+}"
    x="${x%%+*}"
    DISPLAY=":$d" xdotool mousemove $((x + 188)) $((y + 164)) click 1
    status="$(wait_for "$d" "$STATUS_TITLE" 314x94)"
    sleep 0.3
    shoot "$d" "$status" "$OUT/$name-status.png"
    echo "$name: status window at $status" >>"$OUT/summary.txt"
    # The run ends with the window gone.
    i=0
    while [ $i -lt 200 ] && [ -n "$(window_geometry "$d" "$STATUS_TITLE" 314x94)" ]; do sleep 0.1; i=$((i + 1)); done
    if [ -n "$(window_geometry "$d" "$STATUS_TITLE" 314x94)" ]; then
        echo "$name: status window still open" >>"$OUT/summary.txt"
    else
        echo "$name: status window gone after the run" >>"$OUT/summary.txt"
    fi
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null || true
}

: >"$OUT/summary.txt"
STATUS_TITLE="MsgForm"
run_side linux "$LINUX_BUILD/app/quickshifter-update-demo"
export WINEPREFIX="${WINEPREFIX:-$OUT/wine-prefix}" WINEDEBUG=-all
[ -d "$WINEPREFIX" ] || { wine wineboot --init >"$OUT/wineboot.log" 2>&1; wineserver -w; }
run_side windows wine "$WINDOWS_BUILD/app/windows/quickshifter-update-demo.exe"
wineserver -k 2>/dev/null || true

result=0
python3 "$HERE/compare_screens.py" main "$OUT/linux-main.png" "$OUT/windows-main.png" >>"$OUT/summary.txt" || result=1
python3 "$HERE/compare_screens.py" status "$OUT/linux-status.png" "$OUT/windows-status.png" >>"$OUT/summary.txt" || result=1
cat "$OUT/summary.txt"
echo "screenshots in $OUT"
exit $result
