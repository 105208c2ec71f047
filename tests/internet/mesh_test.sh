#!/usr/bin/env bash
# A session that outlives its host across homes and the open Internet, in
# network namespaces: router 1 and router 3 map ports (miniupnpd: NAT-PMP
# and UPnP), routers 2 and 4 only masquerade (no way to open a port), every
# router drops what nobody inside asked for, as home routers do, and some
# players sit on the Internet itself (203.0.114.0/24, a block that exists
# only between our namespaces). Nothing routes to the machine's own
# network. Four sessions play side by side:
#   A  host Hana (router 1); Mira (router 2, joins first), Xeno (router 3),
#      Pia (the Internet, joins last). Pia is linked directly to everybody;
#      every pair is, since only Mira cannot be dialled and she dials. Hana
#      quits: Mira, linked directly to everybody, takes over, and the chat
#      reaches everybody.
#   B  the same with Hugo (router 3), Milo (router 2), Xia (router 1), Pat:
#      Hugo is killed.
#   C  host Quin (the Internet); Yara (router 1) and Zoe (router 3), two
#      members behind two mapping routers, link to each other directly.
#   D  host Dana (the Internet); Ema (router 2) and Fynn (router 4, which
#      also only masquerades): neither can be dialled, so the host has them
#      dial each other at once from ports they offered, and both routers let
#      the other's dial in as the answer to their own (a TCP simultaneous
#      open). Both say the link between them is punched; chat gets through.
# With --figures it also prints, as "figure: value" lines, the time from
# each host leaving to the chat reaching a remaining player again and to
# the successor's word that it hosts, the share of A's pairs linked
# directly, and the share of pairs neither of which can be dialled that
# end up punched (bench_net_router reads them); the rows need not hold for
# that.
# Needs root (ip netns, nft) and miniupnpd; skips with 77.
set -uo pipefail
trap '' PIPE
peer=${1:?usage: mesh_test.sh <meshpeer> [--figures]}
figures=${2:-}
lab=$(dirname "$0")/lab.sh
# shellcheck source=lab.sh
. "$lab"

tag="pmm$$"
WB="${tag}w"
all=("$WB")
work=$(mktemp -d /tmp/pm-mesh.XXXXXX)
pids=()
wan=203.0.114

cleanup() {
  local n p
  for n in "${all[@]}"; do
    for p in $(ip netns pids "$n" 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
  done
  wait 2>/dev/null
  for n in "${all[@]}"; do ip netns del "$n" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
lab_needs "$WB"
bridge "$WB"

# A home: a bridge for its LAN, a router doing NAT onto the Internet's
# bridge, and (when it maps) miniupnpd on its LAN side.
home() {  # home <n> <maps yes|no>
  local r="${tag}r$1" lb="${tag}l$1" lan="10.209.8$1"
  all+=("$r" "$lb")
  bridge "$lb"
  plug "$lb" "$r" lan0 "$lan.1/24"
  plug "$WB" "$r" wan0 "$wan.$1/24"
  ip netns exec "$r" sysctl -qw net.ipv4.ip_forward=1 || fail "forwarding"
  ip netns exec "$r" nft -f - <<NFT || fail "nft"
table inet pmr {
  # As a home router does: what nobody inside asked for is dropped, not
  # refused (a refusal would spoil a dial that both sides make at once).
  chain input {
    type filter hook input priority 0; policy accept;
    iifname "wan0" ct state new drop
  }
  chain forward {
    type filter hook forward priority 0; policy drop;
    ct state established,related accept
    iifname "lan0" oifname "wan0" accept
    jump miniupnpd
  }
  chain miniupnpd {}
  chain prerouting { type nat hook prerouting priority -100; policy accept; jump prerouting_miniupnpd; }
  chain postrouting { type nat hook postrouting priority 100; policy accept; jump postrouting_miniupnpd; oifname "wan0" masquerade; }
  chain prerouting_miniupnpd {}
  chain postrouting_miniupnpd {}
}
NFT
  [ "$2" = yes ] || return 0
  upnpd_conf "$work/router$1.conf" yes yes "$lan" "$work/leases$1" "$1"
  ip netns exec "$r" "$upnpd" -f "$work/router$1.conf" -d -P "$work/router$1.pid" >> "$work/daemon$1.log" 2>&1 &
}
# A machine behind home n (address .10+i) or on the Internet (home 0).
machine() {  # machine <ns suffix> <home> <host number>
  local ns="${tag}$1"
  all+=("$ns")
  if [ "$2" = 0 ]; then
    plug "$WB" "$ns" eth0 "$wan.$3/24"
  else
    plug "${tag}l$2" "$ns" eth0 "10.209.8$2.$3/24" "10.209.8$2.1"
  fi
}
home 1 yes; home 2 no; home 3 yes; home 4 no
machine ha 1 10; machine mi 2 10; machine xe 3 10; machine pi 0 20
machine hu 3 11; machine ml 2 11; machine xi 1 11; machine pa 0 21
machine qu 0 22; machine ya 1 12; machine zo 3 12
machine da 0 23; machine em 2 12; machine fy 4 10
sleep 0.5

# Where the host's line says players on the Internet join it.
join_text() { sed -n "s/^CHAT Players on the Internet can join you at \(.*\)\.\$/\1/p" "$work/$1.log" | head -n 1; }
# Asks for the player's paths until every one of n others is direct.
all_direct() {  # all_direct <name> <n> <seconds>
  local deadline=$(( $(date +%s%N) + $3 * 1000000000 )) last
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    tell "$1" paths
    sleep 0.3
    last=$(grep '^PATHS' "$work/$1.log" | tail -n 1)
    [ "$(echo "$last" | grep -oE '=direct' | wc -l)" -eq "$2" ] && return 0
  done
  echo "$1: $last"
  return 1
}
# The pairs linked directly among these players, as each sees them now.
direct_pairs() {
  local p n=0
  for p in "$@"; do
    tell "$p" paths
  done
  sleep 0.5
  for p in "$@"; do
    n=$((n + $(grep '^PATHS' "$work/$p.log" | tail -n 1 | grep -oE '=direct' | wc -l)))
  done
  echo $((n / 2))
}
# Asks for the player's paths until the one to that player is of that kind.
path_is() {  # path_is <name> <other> <kind> <seconds>
  local deadline=$(( $(date +%s%N) + $4 * 1000000000 )) last
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    tell "$1" paths
    sleep 0.3
    last=$(grep '^PATHS' "$work/$1.log" | tail -n 1)
    echo "$last" | grep -qE "(^PATHS| )$2=$3( |\$)" && return 0
  done
  echo "$1: $last"
  return 1
}
member_lines='^CHAT (Players on the Internet can join you|Your router|You are behind|Over IPv6)'

# One session of four: host h (behind a mapping router), m (behind the
# router that cannot map, joining first), x (behind the other mapping
# router), p (on the Internet, joining last). Then the host goes (quit or
# kill) and the rest play on with m as host.
session() {  # session <how> <h> <m> <x> <p> <ns h> <ns m> <ns x> <ns p>
  local how=$1 h=$2 m=$3 x=$4 p=$5 at
  start "${tag}$6" "$h" yes 3600 host
  waitfor "$h" '^CHAT Players on the Internet can join you at ' 20 || fail "$h was not mapped"
  at=$(join_text "$h")
  start "${tag}$7" "$m" yes 3600 join "$at"
  waitfor "$m" '^JOINED' 25 || fail "$m did not join $h at $at"
  start "${tag}$8" "$x" yes 3600 join "$at"
  waitfor "$x" '^JOINED' 25 || fail "$x did not join $h at $at"
  waitfor "$x" '^MAPPING .* ok' 20 || fail "$x's router did not map its port"
  start "${tag}$9" "$p" yes 3600 join "$at"
  waitfor "$p" '^JOINED' 25 || fail "$p did not join $h at $at"
  for q in "$h" "$m" "$x" "$p"; do waitfor "$q" '^ROSTER 4$' 15 || fail "$q does not see four players"; done
  # The public player who joined last is linked to every member, not only
  # to the host; so is everybody else, since only m cannot be dialled.
  local why=""
  all_direct "$p" 3 20 || why="$p, joined last, is not linked directly to every member"
  [ -n "$why" ] || all_direct "$m" 3 10 || why="$m is not linked directly to every member"
  [ -n "$why" ] || all_direct "$x" 3 10 || why="$x is not linked directly to every member"
  echo "pairs_direct_of_6 $(direct_pairs "$h" "$m" "$x" "$p")" > "$work/$h.pairs"
  [ -z "$why" ] || [ "$figures" = --figures ] || fail "$why"
  for q in "$m" "$x" "$p"; do
    grep -E "$member_lines" "$work/$q.log" && fail "member $q was offered as a way in"
  done
  # The host goes; the chat goes on from the first line that gets through.
  local t0 t1 i=0
  t0=$(date +%s%N)
  if [ "$how" = kill ]; then
    kill -9 "$(eval echo "\$pid_$h")"
  else
    tell "$h" quit
  fi
  until grep -qE "^CHAT $x: after [0-9]+\$" "$work/$p.log"; do
    i=$((i + 1))
    if [ $i -gt 150 ]; then
      echo "resume_ms none-within-30000" > "$work/$h.resume"
      fail "$how: no chat got through in 30 s after $h left"
    fi
    tell "$x" "chat after $i"
    sleep 0.2
  done
  t1=$(date +%s%N)
  echo "resume_ms $(ms "$t0" "$t1")" > "$work/$h.resume"
  waitfor "$m" '^CHAT You are now the host\.$' 20 || fail "$how: $m, joined first, did not take over"
  # (Read within a poll of 50 ms; later than the chat when the chat came first.)
  echo "took_over_ms $(ms "$t0" "$(date +%s%N)")" > "$work/$h.takeover"
  for q in "$m" "$x" "$p"; do
    waitfor "$q" '^ROSTER 3$' 15 || fail "$how: $q does not see the three who remain"
    grep -q 'You were disconnected from the host' "$work/$q.log" && fail "$how: $q was dropped"
  done
  tell "$m" "chat from the new host"
  tell "$p" "chat from the open Internet"
  for q in "$x" "$p"; do waitfor "$q" "^CHAT $m: from the new host\$" 10 || fail "$how: $q did not hear $m"; done
  for q in "$m" "$x"; do waitfor "$q" "^CHAT $p: from the open Internet\$" 10 || fail "$how: $q did not hear $p"; done
  waitfor "$m" "^CHAT $x: after " 10 || fail "$how: $m did not hear $x"
  echo "ok" > "$work/$h.done"
}
# Two members behind two different mapping routers link to each other.
two_routers() {
  local at
  start "${tag}qu" Quin yes 3600 host
  waitfor Quin '^CHAT Players on the Internet can join you at ' 20 || fail "Quin was not told its address"
  at=$(join_text Quin)
  start "${tag}ya" Yara yes 3600 join "$at"
  waitfor Yara '^JOINED' 25 || fail "Yara did not join"
  waitfor Yara '^MAPPING .* ok' 20 || fail "Yara's router did not map her port"
  start "${tag}zo" Zoe yes 3600 join "$at"
  waitfor Zoe '^JOINED' 25 || fail "Zoe did not join"
  waitfor Zoe '^MAPPING .* ok' 20 || fail "Zoe's router did not map her port"
  all_direct Yara 2 20 || fail "Yara (router 1) and Zoe (router 3) are not linked directly"
  all_direct Zoe 2 5 || fail "Zoe (router 3) and Yara (router 1) are not linked directly"
  echo "ok" > "$work/Quin.done"
}

# Two members behind two routers that only masquerade: nobody can dial
# either, so only a punched link joins them.
punched() {
  local at
  start "${tag}da" Dana yes 3600 host
  waitfor Dana '^CHAT Players on the Internet can join you at ' 20 || fail "Dana was not told her address"
  at=$(join_text Dana)
  start "${tag}em" Ema yes 3600 join "$at"
  start "${tag}fy" Fynn yes 3600 join "$at"
  waitfor Ema '^JOINED' 25 || fail "Ema did not join"
  waitfor Fynn '^JOINED' 25 || fail "Fynn did not join"
  local why=""
  path_is Ema Fynn punched 30 || why="Ema (router 2) is not linked to Fynn (router 4) by a punched hole"
  [ -n "$why" ] || path_is Fynn Ema punched 5 || why="Fynn (router 4) is not linked to Ema (router 2) by a punched hole"
  local n=0
  grep '^PATHS' "$work/Ema.log" | tail -n 1 | grep -qE ' Fynn=punched( |$)' && n=$((n + 1))
  grep '^PATHS' "$work/Fynn.log" | tail -n 1 | grep -qE ' Ema=punched( |$)' && n=$((n + 1))
  # A pair counts as punched when both sides say so.
  echo "punched_pairs_of_1 $((n / 2))" > "$work/Dana.punched"
  [ -z "$why" ] || fail "$why"
  tell Ema "chat through the hole"
  tell Fynn "chat back through it"
  waitfor Fynn '^CHAT Ema: through the hole$' 10 || fail "Fynn did not hear Ema"
  waitfor Ema '^CHAT Fynn: back through it$' 10 || fail "Ema did not hear Fynn"
  echo "ok" > "$work/Dana.done"
}

# Side by side, each in a subshell of its own; a failing one says why.
( trap - EXIT; session quit Hana Mira Xeno Pia ha mi xe pi ) > "$work/A.out" 2>&1 &
a=$!
( trap - EXIT; session kill Hugo Milo Xia Pat hu ml xi pa ) > "$work/B.out" 2>&1 &
b=$!
( trap - EXIT; two_routers ) > "$work/C.out" 2>&1 &
c=$!
( trap - EXIT; punched ) > "$work/D.out" 2>&1 &
d=$!
wait $a; ra=$?; wait $b; rb=$?; wait $c; rc=$?; wait $d; rd=$?
cat "$work/A.out" "$work/B.out" "$work/C.out" "$work/D.out"
[ -f "$work/Hana.pairs" ] && echo "session A: $(cat "$work/Hana.pairs")"
if [ "$figures" = --figures ]; then
  echo "mesh_resume_after_host_quit_ms: $(sed -n 's/resume_ms //p' "$work/Hana.resume" 2>/dev/null)"
  echo "mesh_resume_after_host_killed_ms: $(sed -n 's/resume_ms //p' "$work/Hugo.resume" 2>/dev/null)"
  echo "mesh_successor_host_after_quit_ms: $(sed -n 's/took_over_ms //p' "$work/Hana.takeover" 2>/dev/null)"
  echo "mesh_successor_host_after_kill_ms: $(sed -n 's/took_over_ms //p' "$work/Hugo.takeover" 2>/dev/null)"
  pairs=$(sed -n 's/pairs_direct_of_6 //p' "$work/Hana.pairs" 2>/dev/null)
  echo "mesh_pairs_linked_directly_of_6: ${pairs:-none}"
  echo "mesh_pairs_linked_directly_share: $(awk -v n="${pairs:-0}" 'BEGIN {printf "%.2f", n / 6}')"
  # Of the pairs neither of which can be dialled (only D's here).
  punched=$(sed -n 's/punched_pairs_of_1 //p' "$work/Dana.punched" 2>/dev/null)
  echo "mesh_punched_pairs_share: $(awk -v n="${punched:-0}" 'BEGIN {printf "%.2f", n / 1}')"
fi
[ $ra -eq 0 ] && [ $rb -eq 0 ] && [ $rc -eq 0 ] && [ $rd -eq 0 ] || { echo "FAIL"; exit 1; }
echo "row A: the host quit; $(cat "$work/Hana.resume"); the member behind the router without mapping took over, all four were linked directly"
echo "row B: the host was killed; $(cat "$work/Hugo.resume"); the same"
echo "row C: two members behind two mapping routers linked directly"
echo "row D: two members behind two routers that only masquerade were linked by a punched hole, and chatted"
echo "PASS"
