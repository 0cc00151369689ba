# Test-anything-protocol style checks shared by the packaging tests; sourced.
#   check "what is checked" command args...   runs the command, prints ok / not ok
# `failed` counts the failures; end a script with: [ "$failed" -eq 0 ]
failed=0
ok() { echo "ok - $*"; }
bad() { failed=$((failed + 1)); echo "not ok - $*"; }
check() { desc="$1"; shift; if "$@"; then ok "$desc"; else bad "$desc"; fi; }
