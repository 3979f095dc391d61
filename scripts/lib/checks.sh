# The package checks' report, sourced by scripts/test-packages and tests/package/installed:
# one line per check, and $failed set to 1 by the first that fails.
failed=0
bad() { echo "test-packages: FAILED: $*"; failed=1; }
ok() { echo "test-packages: ok: $*"; }
# expect NAME TEXT PATTERN: TEXT holds a line matching the extended regular expression
expect() {
  if printf '%s\n' "$2" | grep -Eq -- "$3"; then ok "$1"; else bad "$1 (no line matching '$3' in:)"; printf '%s\n' "$2" | sed 's/^/    /'; fi
}
# same NAME EXPECTED ACTUAL: the two texts are equal
same() {
  if [ "$2" = "$3" ]; then ok "$1"; else bad "$1:"; diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/    /'; fi
}
