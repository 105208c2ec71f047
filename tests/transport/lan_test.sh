#!/usr/bin/env bash
# Four players on four hosts of our own: network namespaces joined by a
# bridge, link-local addresses only. Broadcast search and a search by host
# name, messages between all; then the route between two members is
# blackholed (they must play on through the host, one roster everywhere),
# the host is killed (exactly one new host, the same roster, numbered
# messages between the survivors neither lost nor reordered), and the new
# host hangs (the member that cannot reach the successor reports the
# session lost, the successor hosts). Needs root (ip netns); skips with 77.
set -uo pipefail
peer=${1:?usage: lan_test.sh <lanpeer>}
port=29761

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
command -v ip >/dev/null || skip "ip (iproute2) is missing"

tag="pmt$$"
br="${tag}br"
nss=("${tag}a" "${tag}b" "${tag}c" "${tag}d")
work=$(mktemp -d /tmp/pm-lan.XXXXXX)
pids=()

cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done 2>/dev/null
  wait 2>/dev/null
  for n in "${nss[@]}" "$br"; do ip netns del "$n" 2>/dev/null; rm -rf "/etc/netns/$n"; done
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
# The last player finds the host by name: `ip netns exec` lays this file
# over /etc/hosts inside that namespace only.
mkdir -p "/etc/netns/${nss[3]}"
echo "169.254.77.1 hana.test" > "/etc/netns/${nss[3]}/hosts"

start() {  # start <ns> <mode> <name> [host text]
  ip netns exec "$1" env QT_QPA_PLATFORM=offscreen "$peer" "$2" "$port" "$3" ${4:-} > "$work/$3.log" 2>&1 &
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
idof() { awk '/^(READY|JOINED)/ {print $2}' "$work/$1.log"; }
roster() { grep '^ROSTER' "$work/$1.log" | tail -n1; }
seqs() { grep -c "^SEQ $2 " "$work/$1.log"; }
nogaps() {
  if grep -h '^GAP' "$work"/*.log; then fail "messages lost or reordered"; fi
}
ms() { echo $(( ($2 - $1) / 1000000 )); }

start "${nss[0]}" host Hana
waitfor Hana '^READY' 10 || fail "host did not start"
start "${nss[1]}" join Ivo
waitfor Ivo '^JOINED' 20 || fail "first joiner did not find or join the session"
start "${nss[2]}" join Jun
waitfor Jun '^JOINED' 20 || fail "second joiner did not find or join the session"
start "${nss[3]}" join Kai hana.test
waitfor Kai '^JOINED' 20 || fail "the player given a host name did not join"
grep -E '^FOUND' "$work"/*.log
hana=$(idof Hana); ivo=$(idof Ivo); jun=$(idof Jun); kai=$(idof Kai)

# Everybody hears from everybody.
for a in Hana Ivo Jun Kai; do
  for b in Hana Ivo Jun Kai; do
    [ "$a" = "$b" ] && continue
    waitfor "$a" "^MSG [0-9]+ hello from $b\$" 10 || fail "$a got no message from $b"
  done
done
echo "messages flow between all four; the host was found by name"

# Jun and Kai can no longer reach each other.
t0=$(date +%s%N)
ip -n "${nss[2]}" route add blackhole 169.254.77.4/32 || fail "blackhole"
ip -n "${nss[3]}" route add blackhole 169.254.77.3/32 || fail "blackhole"
waitfor Jun "^RELAY $kai\$" 30 || fail "Jun did not turn to the host's relay for Kai"
waitfor Kai "^RELAY $jun\$" 30 || fail "Kai did not turn to the host's relay for Jun"
t1=$(date +%s%N)
before=$(seqs Jun "$kai")
waitfor Jun "^SEQ $kai " 1
sleep 1.5
[ "$(seqs Jun "$kai")" -gt "$before" ] || fail "Kai's messages do not reach Jun through the host"
want="ROSTER $hana,$ivo,$jun,$kai host=$hana"
for p in Hana Ivo Jun Kai; do
  [ "$(roster $p)" = "$want" ] || fail "$p has '$(roster $p)', expected '$want'"
done
grep -q '^LEFT' "$work"/*.log && fail "a broken member link removed a player"
nogaps
echo "blackholed pair plays through the host after $(ms "$t0" "$t1") ms; one roster everywhere"

t0=$(date +%s%N)
{ kill -9 "${pids[0]}"; wait "${pids[0]}"; } 2>/dev/null
for p in Ivo Jun Kai; do
  waitfor "$p" "^LEFT $hana\$" 15 || fail "$p did not see the host leave"
done
waitfor Ivo '^HOST$' 15 || fail "the earliest joined player did not become host"
t1=$(date +%s%N)
sleep 1.5
hosts=$(cat "$work/Ivo.log" "$work/Jun.log" "$work/Kai.log" | grep -c '^HOST$')
[ "$hosts" -eq 1 ] || fail "expected exactly one new host, saw $hosts"
grep -q '^LOST' "$work"/*.log && fail "a player lost the session"
want="ROSTER $ivo,$jun,$kai host=$ivo"
for p in Ivo Jun Kai; do
  [ "$(roster $p)" = "$want" ] || fail "$p has '$(roster $p)', expected '$want'"
done
before=$(seqs Jun "$kai")
sleep 1.5
[ "$(seqs Jun "$kai")" -gt "$before" ] || fail "Kai's messages do not reach Jun through the new host"
nogaps
echo "host killed: left seen and new host chosen after $(ms "$t0" "$t1") ms; same roster, nothing lost"

# The new host hangs. Jun and Kai cannot reach each other: neither can take
# over for both, so the session is over for both, and both hear why.
t0=$(date +%s%N)
kill -STOP "${pids[1]}"
waitfor Jun '^NOSUCCESSOR$' 30 || fail "Jun was not told that nobody could take over"
waitfor Kai '^NOSUCCESSOR$' 30 || fail "Kai was not told that nobody could take over"
t1=$(date +%s%N)
grep -q '^HOST$' "$work/Jun.log" "$work/Kai.log" && fail "a member cut off from the other took over"
nogaps
echo "host hung: nobody linked to all who remain, both told so after $(ms "$t0" "$t1") ms"
echo "PASS"
