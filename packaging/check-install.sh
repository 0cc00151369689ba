#!/bin/sh
# Installs the build into staging directories (DESTDIR) and checks the installed tree:
# the udev rule, desktop entry, icon, man page and the programs the build made.
#
# usage: check-install.sh BUILD_DIR VENDOR_HEX   (VENDOR_HEX: 4 hex digits as the kernel writes them)
set -u
export LC_ALL=C
BUILD="$1"; VENDOR="$2"
STAGE="$(mktemp -d)"
trap 'rm -rf "$STAGE"' EXIT

. "$(dirname "$0")/checks.sh"

DESTDIR="$STAGE/usr-prefix" cmake --install "$BUILD" --prefix /usr > "$STAGE/install.log" 2>&1 ||
    { cat "$STAGE/install.log"; echo "not ok - cmake --install --prefix /usr"; exit 1; }
R="$STAGE/usr-prefix"

# ---- udev rule ----
rule="$R/usr/lib/udev/rules.d/70-quickshifter.rules"
check "udev rule installed where udev reads packaged rules" test -f "$rule"
lines="$(grep -v '^#' "$rule" | grep -v '^[[:space:]]*$')"
want="SUBSYSTEM==\"hidraw\", KERNELS==\"0003:$VENDOR:0502.*\", TAG+=\"uaccess\"
SUBSYSTEM==\"hidraw\", KERNELS==\"0003:$VENDOR:0503.*\", TAG+=\"uaccess\""
check "udev rule: uaccess for both personalities of vendor $VENDOR" test "$lines" = "$want"
# uaccess only turns into an ACL if the tag is set before 73-seat-late.rules runs.
check "udev rule sorts before 73-seat-late.rules" test "$(printf '%s\n' 70-quickshifter.rules 73-seat-late.rules | sort | head -n 1)" = 70-quickshifter.rules

# ---- desktop entry and icon ----
desktop="$R/usr/share/applications/quickshifter-update.desktop"
check "desktop entry installed" test -f "$desktop"
check "desktop entry starts quickshifter-update" grep -qx 'Exec=quickshifter-update' "$desktop"
check "desktop entry names the icon" grep -qx 'Icon=quickshifter-update' "$desktop"
if command -v desktop-file-validate >/dev/null 2>&1; then
    check "desktop entry is valid" desktop-file-validate "$desktop"
fi
icon="$R/usr/share/icons/hicolor/scalable/apps/quickshifter-update.svg"
check "icon installed" test -f "$icon"
if command -v xmllint >/dev/null 2>&1; then
    check "icon is well-formed SVG" xmllint --noout "$icon"
fi
check "icon is an SVG image" grep -q '<svg' "$icon"

# ---- metainfo, licence, copyright, changelog ----
metainfo="$(ls "$R"/usr/share/metainfo/*.metainfo.xml 2>/dev/null | head -n 1)"
check "AppStream metainfo installed in share/metainfo" test -f "$metainfo"
if [ -f "$metainfo" ]; then
    check "metainfo names the desktop entry" grep -q '<launchable type="desktop-id">quickshifter-update.desktop</launchable>' "$metainfo"
    if command -v appstreamcli >/dev/null 2>&1; then
        check "metainfo is valid (appstreamcli validate --no-net)" appstreamcli validate --no-net "$metainfo"
    else
        bad "appstreamcli is not installed (Debian package appstream)"
    fi
fi
doc="$R/usr/share/doc/quickshifter-update"
check "licence installed" grep -q '^MIT License' "$doc/LICENSE"
check "copyright file is machine-readable" grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright"
check "changelog installed compressed" sh -c "gzip -dc '$doc/changelog.gz' | head -n 1 | grep -q '^quickshifter-update ('"

# ---- man pages: one for each installed program ----
programs="$(cat "$BUILD/packaging/installed-programs.txt" | tr ';' ' ')"
for p in $programs; do
    man="$R/usr/share/man/man1/$p.1.gz"
    check "man page of $p installed (compressed)" test -f "$man"
    gzip -dc "$man" > "$STAGE/$p.1" 2>/dev/null
    if command -v groff >/dev/null 2>&1; then
        warnings="$(groff -man -Tutf8 -ww -z "$STAGE/$p.1" 2>&1)"
        check "man page of $p formats without warnings" test -z "$warnings"
        [ -z "$warnings" ] || echo "$warnings" | sed 's/^/#   /'
    fi
done
page="$STAGE/quickshifter-cli.1"
# In roff source a long option is written \-\-name.
for word in list inspect update recover '\-\-yes' '\-\-json' '\-\-simulate' '\-\-trace' 70-quickshifter.rules; do
    check "man page documents $word" grep -qF -- "$word" "$page"
done
for code in 0 1 3 4 64; do
    check "man page documents exit status $code" grep -qx "\.B $code" "$page"
done
check "man page names the installed rule's path" grep -q '/usr/lib/udev/rules.d/70-quickshifter.rules' "$page"

# ---- programs ----
for p in $programs; do
    check "$p installed and executable" test -x "$R/usr/bin/$p"
done
case " $programs " in *" quickshifter-cli "*)
    check "installed quickshifter-cli starts" sh -c "'$R/usr/bin/quickshifter-cli' --version >/dev/null" ;;
esac
case " $programs " in *" quickshifter-sim "*)
    check "installed quickshifter-sim starts" sh -c "'$R/usr/bin/quickshifter-sim' --list >/dev/null" ;;
esac

# ---- another prefix: udev never reads /usr/local, so the rule goes to /etc ----
DESTDIR="$STAGE/local-prefix" cmake --install "$BUILD" --prefix /usr/local > "$STAGE/install2.log" 2>&1 ||
    { cat "$STAGE/install2.log"; bad "cmake --install --prefix /usr/local"; }
check "prefix /usr/local: udev rule in /etc/udev/rules.d" test -f "$STAGE/local-prefix/etc/udev/rules.d/70-quickshifter.rules"
check "prefix /usr/local: programs under /usr/local" test -d "$STAGE/local-prefix/usr/local/share/applications"

echo "# packaging: $failed failed"
[ "$failed" -eq 0 ]
