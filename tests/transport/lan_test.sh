#!/usr/bin/env bash
# Three players on three hosts of our own: network namespaces joined by a
# bridge, link-local addresses only. Broadcast search, two joins, messages,
# then the host is killed and the others must see it leave and agree on one
# new host. Needs root (ip netns); skips with 77 otherwise.
set -uo pipefail
peer=${1:?usage: lan_test.sh <lanpeer>}
port=29761

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
command -v ip >/dev/null || skip "ip (iproute2) is missing"

tag="pmt$$"
br="${tag}br"
nss=("${tag}a" "${tag}b" "${tag}c")
work=$(mktemp -d /tmp/pm-lan.XXXXXX)
pids=()

cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  wait 2>/dev/null
  for n in "${nss[@]}" "$br"; do ip netns del "$n" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$br" 2>/dev/null || skip "cannot create network namespaces here"
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done; exit 1; }

# Every link is made inside the bridge's namespace, so nothing ever appears
# in the machine's own namespace.
ip -n "$br" link add br0 type bridge || fail "bridge"
ip -n "$br" link set br0 up
i=1
for n in "${nss[@]}"; do
  ip netns add "$n" || fail "netns $n"
  ip -n "$br" link add "v$i" type veth peer name eth0 netns "$n" || fail "veth $i"
  ip -n "$br" link set "v$i" master br0 up
  ip -n "$n" link set lo up
  ip -n "$n" addr add "169.254.77.$i/16" broadcast 169.254.255.255 dev eth0
  ip -n "$n" link set eth0 up
  i=$((i + 1))
done

start() {  # start <ns> <mode> <name>
  ip netns exec "$1" env QT_QPA_PLATFORM=offscreen "$peer" "$2" "$port" "$3" > "$work/$3.log" 2>&1 &
  pids+=($!)
}
waitfor() {  # waitfor <log> <regex> <seconds>
  local deadline=$(( $(date +%s%N) + $3 * 1000000000 ))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    grep -qE "$2" "$work/$1.log" 2>/dev/null && return 0
    sleep 0.02
  done
  return 1
}

start "${nss[0]}" host Hana
hostpid=${pids[0]}
waitfor Hana '^READY' 10 || fail "host did not start"
hostid=$(awk '/^READY/ {print $2}' "$work/Hana.log")

start "${nss[1]}" join Ivo
waitfor Ivo '^JOINED' 20 || fail "first joiner did not find or join the session"
start "${nss[2]}" join Jun
waitfor Jun '^JOINED' 20 || fail "second joiner did not find or join the session"
grep -E '^FOUND' "$work/Ivo.log" "$work/Jun.log"

# Everybody hears from everybody.
for pair in "Hana Ivo" "Hana Jun" "Ivo Hana" "Ivo Jun" "Jun Hana" "Jun Ivo"; do
  set -- $pair
  waitfor "$1" "^MSG [0-9]+ hello from $2\$" 10 || fail "$1 got no message from $2"
done
echo "messages flow between all three"

t0=$(date +%s%N)
kill -9 "$hostpid"
wait "$hostpid" 2>/dev/null
waitfor Ivo "^LEFT $hostid\$" 15 || fail "Ivo did not see the host leave"
waitfor Jun "^LEFT $hostid\$" 15 || fail "Jun did not see the host leave"
waitfor Ivo '^HOST$' 15 || waitfor Jun '^HOST$' 1 || fail "nobody became host"
t1=$(date +%s%N)
sleep 1
hosts=$(cat "$work/Ivo.log" "$work/Jun.log" | grep -c '^HOST$')
[ "$hosts" -eq 1 ] || fail "expected exactly one new host, saw $hosts"
grep -q '^HOST$' "$work/Ivo.log" || fail "the earliest joined player should be host"
echo "host killed: left seen and new host chosen after $(( (t1 - t0) / 1000000 )) ms"

# A hung host keeps its sockets open; only the heartbeat can tell.
ivoid=$(awk '/^JOINED/ {print $2}' "$work/Ivo.log")
t0=$(date +%s%N)
kill -STOP "${pids[1]}"
waitfor Jun "^LEFT $ivoid\$" 15 || fail "Jun did not notice the hung host"
waitfor Jun '^HOST$' 5 || fail "Jun did not become host after the hung host"
t1=$(date +%s%N)
echo "host hung: left seen and new host chosen after $(( (t1 - t0) / 1000000 )) ms"
echo "PASS"
