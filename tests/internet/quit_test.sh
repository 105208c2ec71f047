#!/usr/bin/env bash
# Both programs end on SIGTERM (a logout) and SIGINT (Ctrl+C) the way their
# exit buttons end them: exit code 0, the panel's place stored. The signal
# is sent once the program has its handlers in place (the process's caught
# signals say so), never on a timer.
set -uo pipefail
pelterbox=${1:?usage: quit_test.sh <pelterbox> <peltermesh>}
peltermesh=${2:?usage: quit_test.sh <pelterbox> <peltermesh>}
work=$(mktemp -d /tmp/pm-quit.XXXXXX)
pid=""
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$work"/*.log 2>/dev/null | tail -n 20; exit 1; }

# SIGINT is bit 1 and SIGTERM bit 14 of the caught-signals mask.
catches_both() {
  local mask
  mask=$(sed -n 's/^SigCgt:\s*//p' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (16#$mask & 16#4002) == 16#4002 ))
}

for prog in "$pelterbox" "$peltermesh"; do
  for sig in TERM INT; do
    name=$(basename "$prog")
    rm -rf "$work/config"; mkdir -p "$work/config"
    XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$prog" > "$work/$name.log" 2>&1 &
    pid=$!
    for _ in $(seq 200); do catches_both "$pid" && break; sleep 0.05; done
    catches_both "$pid" || fail "$name never caught SIGTERM and SIGINT"
    kill -"$sig" "$pid"
    wait "$pid"; rc=$?; pid=""
    [ "$rc" -eq 0 ] || fail "$name ended with $rc on SIG$sig"
    grep -q '^Window%20Left' "$work/config/Peltermesh/Peltermesh.conf" 2>/dev/null \
      || fail "$name did not store its panel's place on SIG$sig"
    echo "$name: SIG$sig ended it cleanly"
  done
done
echo "PASS"
