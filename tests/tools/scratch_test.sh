#!/usr/bin/env bash
# tools/scratch.sh, which tools/run-tests.sh uses for everything it makes in /tmp: each way a
# script can end removes what it made, keeps its exit status, stops the wineserver of its own
# wine prefix and leaves a prefix the caller set alone; and the test command makes nothing
# in /tmp by hand.
#   scratch_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
failures=0
fail() {
  echo "scratch_test: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/d5813-scratch-test.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
# A wineserver stand-in that records how it was called.
mkdir "$work/bin" "$work/tmp"
cat >"$work/bin/wineserver" <<'STUB'
#!/bin/sh
echo "$WINEPREFIX $*" >>"$SCRATCH_TEST_LOG"
STUB
chmod +x "$work/bin/wineserver"

# A script that makes its scratch, writes where it is, then ends as told.
cat >"$work/script.sh" <<SCRIPT
set -euo pipefail
. "$source_dir/tools/scratch.sh"
scratch_wineprefix
scratch_file summary data5813-ctest
scratch_dir notests data5813-notests
touch "\$WINEPREFIX/system.reg" "\$notests/file"
echo "\$WINEPREFIX \$summary \$notests" >"$work/made"
case \$1 in
  ok) ;;
  fail) false ;;
  status) exit 7 ;;
  signal) touch "$work/ready"; sleep 30 ;;
esac
SCRIPT

# how it ends | the signal sent | the status it must keep
cases="ok - 0
fail - 1
status - 7
signal TERM 143
signal INT 130
signal HUP 129"

while read -r how signal expected; do
  for given in "" "$work/given-prefix"; do
    rm -f "$work/made" "$work/ready" "$work/log"
    mkdir -p "$work/given-prefix"
    what="$how${given:+ with a WINEPREFIX given}"
    if [ "$signal" = - ]; then
      WINEPREFIX=$given TMPDIR=$work/tmp PATH="$work/bin:$PATH" SCRATCH_TEST_LOG=$work/log \
        bash "$work/script.sh" "$how" 2>"$work/stderr"
      status=$?
    else
      # A job of its own under job control, where bash does not ignore INT in it as in a
      # plain background command; the signal goes to its process group, the script and the
      # command it waits for, as a terminal's Ctrl-C or a CI's timeout sends it.
      set -m
      WINEPREFIX=$given TMPDIR=$work/tmp PATH="$work/bin:$PATH" SCRATCH_TEST_LOG=$work/log \
        bash "$work/script.sh" "$how" 2>"$work/stderr" &
      pid=$!
      set +m
      for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.05; done
      kill -s "$signal" -- "-$pid"
      { wait "$pid"; } 2>/dev/null
      status=$?
    fi
    [ "$status" = "$expected" ] ||
      fail "$what: status $status, expected $expected; it said: $(cat "$work/stderr")"
    read -r prefix summary notests <"$work/made" || { fail "$what: made nothing"; continue; }
    for path in "$summary" "$notests"; do
      [ ! -e "$path" ] || fail "$what: $path is left"
    done
    if [ -n "$given" ]; then
      [ "$prefix" = "$given" ] || fail "$what: WINEPREFIX became $prefix"
      [ -e "$given/system.reg" ] || fail "$what: the caller's prefix lost its files"
      [ ! -s "$work/log" ] || fail "$what: the caller's wineserver was stopped: $(cat "$work/log")"
    else
      [ ! -e "$prefix" ] || fail "$what: the wine prefix $prefix is left"
      case $prefix in "$work/tmp/data5813-wine."*) ;; *) fail "$what: prefix $prefix" ;; esac
      grep -qx "$prefix -k" "$work/log" 2>/dev/null ||
        fail "$what: the prefix's wineserver was not stopped"
    fi
    rm -rf "$work/given-prefix"
  done
done <<<"$cases"
left=$(ls -A "$work/tmp")
[ -z "$left" ] || fail "left in TMPDIR: $left"

# The test command makes its scratch through tools/scratch.sh alone.
if grep -n 'mktemp' "$source_dir/tools/run-tests.sh"; then
  fail "tools/run-tests.sh makes scratch outside tools/scratch.sh"
fi
grep -q '^\. tools/scratch\.sh$' "$source_dir/tools/run-tests.sh" ||
  fail "tools/run-tests.sh does not use tools/scratch.sh"

[ "$failures" = 0 ] && echo "scratch_test: every way of ending cleans up"
exit $((failures != 0))
