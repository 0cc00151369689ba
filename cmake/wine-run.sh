#!/bin/sh
# Runs a Windows program under Wine for ctest and passes its output on. Wine's own
# services, started by the first program of a session, inherit the descriptors of
# the program that started them and keep them open: a pipe handed to wine would
# never reach end of file. So the program writes to files here, copied out after.
out="$(mktemp)"
err="$(mktemp)"
wine "$@" >"$out" 2>"$err" </dev/null
status=$?
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit $status
