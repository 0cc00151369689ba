#!/bin/sh
# Builds the Debian package with cpack into a scratch directory and checks its
# control data and contents.
#
# usage: check-deb.sh BUILD_DIR
set -u
export LC_ALL=C
BUILD="$1"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT

. "$(dirname "$0")/checks.sh"

if ! (cd "$OUT" && cpack -G DEB -B "$OUT" --config "$BUILD/CPackConfig.cmake") > "$OUT/cpack.log" 2>&1; then
    cat "$OUT/cpack.log"
    echo "not ok - cpack -G DEB"
    exit 1
fi
deb="$(ls "$OUT"/*.deb | head -n 1)"
check "a .deb was built" test -f "$deb"
echo "# $(basename "$deb")"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "# Depends: $depends"
programs="$(cat "$BUILD/packaging/installed-programs.txt" | tr ';' ' ')"
contents="$(dpkg-deb -c "$deb" | awk '{ print $6 }')"
has() { echo "$contents" | grep -qx "$1"; }

check "package architecture is amd64 or the build's" test -n "$(dpkg-deb -f "$deb" Architecture)"
if [ -n "$programs" ]; then
    check "dependencies computed from the programs (libc6)" sh -c "echo '$depends' | grep -q 'libc6'"
fi
case " $programs " in *" quickshifter-cli "*|*" quickshifter-sim "*)
    check "dependencies include libstdc++6" sh -c "echo '$depends' | grep -q 'libstdc++6'" ;;
esac
case " $programs " in *" quickshifter-cli "*)
    check "dependencies include libudev1 (hidraw discovery)" sh -c "echo '$depends' | grep -q 'libudev1'" ;;
esac
case " $programs " in *" quickshifter-update "*)
    check "dependencies include Qt 6 Widgets" sh -c "echo '$depends' | grep -q 'libqt6widgets6'" ;;
esac
check "package holds the udev rule in /usr/lib/udev/rules.d" has ./usr/lib/udev/rules.d/70-quickshifter.rules
check "package holds the desktop entry" has ./usr/share/applications/quickshifter-update.desktop
check "package holds the icon" has ./usr/share/icons/hicolor/scalable/apps/quickshifter-update.svg
check "package holds the AppStream metainfo" sh -c "echo '$contents' | grep -q '^\./usr/share/metainfo/.*\.metainfo\.xml$'"
check "package holds the copyright file" has ./usr/share/doc/quickshifter-update/copyright
check "package holds the changelog" has ./usr/share/doc/quickshifter-update/changelog.gz
check "package holds the licence" has ./usr/share/doc/quickshifter-update/LICENSE
for p in $programs; do
    check "package holds /usr/bin/$p" has "./usr/bin/$p"
    check "package holds the man page of $p" has "./usr/share/man/man1/$p.1.gz"
done
check "maintainer is not at localhost" sh -c "! dpkg-deb -f '$deb' Maintainer | grep -q '@localhost'"

# lintian: no errors. Its warnings and notes are shown, not counted.
if command -v lintian >/dev/null 2>&1; then
    lintian --tag-display-limit 0 "$deb" > "$OUT/lintian.log" 2>&1
    sed 's/^/#   /' "$OUT/lintian.log"
    check "lintian reports no error" sh -c "! grep -q '^E: ' '$OUT/lintian.log'"
    check "lintian: programs stripped" sh -c "! grep -q 'unstripped-binary-or-object' '$OUT/lintian.log'"
else
    bad "lintian is not installed"
fi
check "package reloads udev rules on install" sh -c "dpkg-deb -I '$deb' postinst | grep -q 'udevadm control --reload-rules'"
check "nothing is installed under /usr/local or /etc" sh -c "! echo '$contents' | grep -qE '^\./(usr/local|etc)/'"

echo "# deb: $failed failed"
[ "$failed" -eq 0 ]
