#!/bin/sh
# Signs one Windows program in place with Authenticode (osslsigncode), when a
# certificate is configured; does nothing otherwise. The installer build calls it
# for every program, for the uninstaller and for the installer itself.
#
#   QS_SIGN_PKCS12          the certificate and its private key (PKCS#12, .p12/.pfx)
#   QS_SIGN_PASSWORD_FILE   a file holding the PKCS#12 file's password
#   QS_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp server (optional, but without it the
#                           signature stops being valid when the certificate expires)
#
# The build folder's copy (sign-file.sh) fills in the CMake cache variables of the
# same names where the environment does not set them.
set -eu
file="$1"
[ -n "${QS_SIGN_PKCS12:-}" ] || exit 0
fail() { echo "sign.sh: $*" >&2; exit 1; }
[ -f "$QS_SIGN_PKCS12" ] || fail "no certificate file $QS_SIGN_PKCS12"
[ -n "${QS_SIGN_PASSWORD_FILE:-}" ] || fail "QS_SIGN_PASSWORD_FILE is not set (the password of $QS_SIGN_PKCS12)"
[ -f "$QS_SIGN_PASSWORD_FILE" ] || fail "no password file $QS_SIGN_PASSWORD_FILE"
command -v osslsigncode >/dev/null 2>&1 || fail "osslsigncode is not installed"
[ -f "$file" ] || fail "nothing to sign at $file"

set -- osslsigncode sign -pkcs12 "$QS_SIGN_PKCS12" -readpass "$QS_SIGN_PASSWORD_FILE" -h sha256 \
    -n "Quick Shifter Update"
if [ -n "${QS_SIGN_TIMESTAMP_URL:-}" ]; then
    set -- "$@" -ts "$QS_SIGN_TIMESTAMP_URL"
fi
signed="$file.signed"
rm -f "$signed"
if ! "$@" -in "$file" -out "$signed" >"$file.sign-log" 2>&1; then
    cat "$file.sign-log" >&2
    rm -f "$signed" "$file.sign-log"
    fail "signing $file failed"
fi
rm -f "$file.sign-log"
mv -f "$signed" "$file"
echo "signed $file"
