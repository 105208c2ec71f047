#!/usr/bin/env bash
# Internet play through a real home router: a "router" namespace doing NAT
# (nftables masquerade) with miniupnpd (UPnP IGD and NAT-PMP) on its LAN
# side, hosts behind it, players outside on a block that exists only between
# our namespaces (203.0.114.0/24: the daemon refuses to forward from the
# reserved test blocks). Nothing routes to the machine's own network.
# Players are headless Peltermesh session contexts (meshpeer): the game's
# own hosting hook and router lines over the real transport and mapper.
# Needs root (ip netns, nft) and miniupnpd; skips with 77.
set -uo pipefail
# A player that already ended closes its input: telling it more must not end us.
trap '' PIPE
peer=${1:?usage: internet_test.sh <meshpeer> <natpmp_responder>}
responder=${2:?usage: internet_test.sh <meshpeer> <natpmp_responder>}

lab=$(dirname "$0")/lab.sh
# shellcheck source=lab.sh
. "$lab"

tag="pmi$$"
R="${tag}r"; LB="${tag}l"; WB="${tag}w"
H="${tag}h"; M="${tag}m"; E="${tag}e"; F="${tag}f"
SB="${tag}s"; S6="${tag}6"; T6="${tag}t"
all=("$R" "$LB" "$WB" "$H" "$M" "$E" "$F" "$SB" "$S6" "$T6")
lan=10.209.77; wan=203.0.114
work=$(mktemp -d /tmp/pm-inet.XXXXXX)
pids=()
daemon=""
gateway=""

cleanup() {
  for p in "${pids[@]}" $daemon $gateway; do kill -9 "$p" 2>/dev/null; done 2>/dev/null
  wait 2>/dev/null
  for n in "${all[@]}"; do ip netns del "$n" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

lab_needs "$LB"

# Two bridges, each in a namespace of its own; every link is made there.
bridge "$LB"; bridge "$WB"
plug "$LB" "$R" lan0 "$lan.1/24"
plug "$WB" "$R" wan0 "$wan.1/24"
plug "$LB" "$H" eth0 "$lan.10/24" "$lan.1"
plug "$LB" "$M" eth0 "$lan.11/24" "$lan.1"
plug "$WB" "$E" eth0 "$wan.20/24"
plug "$WB" "$F" eth0 "$wan.21/24"
ip netns exec "$R" sysctl -qw net.ipv4.ip_forward=1 || fail "forwarding"

# The router's firewall: outgoing traffic masqueraded, nothing comes in but
# answers and what miniupnpd (or the test, by hand) forwards.
router_rules() {
  ip netns exec "$R" nft delete table inet pmr 2>/dev/null
  ip netns exec "$R" nft -f - <<NFT || fail "nft"
table inet pmr {
  chain forward {
    type filter hook forward priority 0; policy drop;
    ct state established,related accept
    iifname "lan0" oifname "wan0" accept
    jump miniupnpd
    jump byhand
  }
  chain miniupnpd {}
  chain byhand {}
  chain prerouting {
    type nat hook prerouting priority -100; policy accept;
    jump prerouting_miniupnpd
    jump prerouting_byhand
  }
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    jump postrouting_miniupnpd
    oifname "wan0" masquerade
  }
  chain prerouting_miniupnpd {}
  chain prerouting_byhand {}
  chain postrouting_miniupnpd {}
}
NFT
}
router_rules

start_daemon() {  # start_daemon <natpmp yes|no> <upnp yes|no>
  upnpd_conf "$work/miniupnpd.conf" "$1" "$2" "$lan" "$work/leases" a
  ip netns exec "$R" "$upnpd" -f "$work/miniupnpd.conf" -d -P "$work/miniupnpd.pid" >> "$work/daemon.log" 2>&1 &
  daemon=$!
  sleep 0.5
  kill -0 "$daemon" 2>/dev/null || fail "miniupnpd did not start"
}
stop_daemon() {
  [ -n "$daemon" ] || return 0
  kill "$daemon" 2>/dev/null; wait "$daemon" 2>/dev/null; daemon=""
}
# Forwards of port 29760 the router holds (the daemon's and hand-made ones),
# as "address" lines.
forwards() { ip netns exec "$R" nft list table inet pmr 2>/dev/null | grep -E "dport ${fport:-29760} .*dnat" | grep -oE "$lan\.[0-9]+" | sort -u; }
waitforward() {  # waitforward <expected: address or empty> <seconds>
  local deadline=$(( $(date +%s%N) + $2 * 1000000000 ))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    [ "$(forwards | tr '\n' ' ' | sed 's/ $//')" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

mapped_line="^CHAT Players on the Internet can join you at $wan\.1\.\$"
refused_line="^CHAT Your router did not open port 29760: players on the Internet need it forwarded\.\$"

# ---- 1. A hand-made forward of TCP 29760 only, automatic mapping off: the
# outside player finds the host by the router's address and joins.
ip netns exec "$R" nft add rule inet pmr prerouting_byhand iifname wan0 tcp dport 29760 dnat ip to "$lan.10:29760" || fail "dnat"
ip netns exec "$R" nft add rule inet pmr byhand ip daddr "$lan.10" tcp dport 29760 accept || fail "forward"
start "$H" Hana no 3600 host
waitfor Hana '^READY' 10 || fail "the host did not start"
start "$E" Emil no 3600 join "$wan.1"
waitfor Emil '^JOINED' 25 || fail "with only TCP 29760 forwarded, the outside player did not find or join the host"
waitfor Hana '^CHAT Emil: hello$' 10 || fail "the host did not hear the outside player"
grep -q '^MAPPING' "$work/Hana.log" && fail "the switch was off, yet the host asked the router"
finish Emil; finish Hana
router_rules
echo "row 1: a TCP-only forward by hand is all an outside player needs"

# ---- 2. The router maps by itself: two players outside join the host by
# the router's address; the line with the address shows on the host only.
start_daemon yes yes
t0=$(date +%s%N)
start "$H" Hana yes 3600 host
waitfor Hana "$mapped_line" 15 || fail "the host was not told its external address"
t1=$(date +%s%N)
waitforward "$lan.10" 5 || fail "the router holds no forward to the host (has: $(forwards))"
start "$E" Emil yes 3600 join "$wan.1"
start "$F" Finn yes 3600 join "$wan.1"
waitfor Emil '^JOINED' 25 || fail "Emil did not join by the router's address"
waitfor Finn '^JOINED' 25 || fail "Finn did not join by the router's address"
for p in Hana Emil Finn; do waitfor "$p" '^ROSTER 3$' 10 || fail "$p does not see three players"; done
tell Emil "chat from outside"
waitfor Finn '^CHAT Emil: from outside$' 10 || fail "Finn did not hear Emil"
waitfor Hana '^CHAT Emil: from outside$' 10 || fail "the host did not hear Emil"
# Finn's greeting may go out before Emil is in, so Finn speaks once more.
tell Finn "chat from outside too"
waitfor Emil '^CHAT Finn: from outside too$' 10 || fail "Emil did not hear Finn"
grep -hE '^CHAT (Players on|Your router)' "$work/Emil.log" "$work/Finn.log" && fail "a joiner saw the host's router line"
# An outside player who got in by the address the line gave confirms it.
waitfor Hana "^CHAT Checked: a player on the Internet joined you at $wan\.1\.\$" 10 || fail "the outside joiners' way in was not confirmed"
grep -E '^MAPPING' "$work/Hana.log" | head -n 3
echo "row 2: mapped $(ms "$t0" "$t1") ms after hosting; two outside players joined, which the host was told confirms the way in; the line shows on the host only"

# ---- 3. Closing the session removes the forward; so does leaving the program.
tell Hana close
waitforward "" 5 || fail "closing the session left the forward in place"
finish Emil; finish Finn; finish Hana
start "$H" Hana yes 3600 host
waitfor Hana "$mapped_line" 15 || fail "a second session was not mapped"
waitforward "$lan.10" 5 || fail "no forward for the second session"
tell Hana start
waitforward "" 5 || fail "starting the match (closed to newcomers) left the forward in place"
finish Hana
start "$H" Hana yes 3600 host
waitfor Hana "$mapped_line" 15 || fail "a third session was not mapped"
finish Hana
waitforward "" 5 || fail "leaving the program left the forward in place"
echo "row 3: the forward goes when the session closes, when the match starts and when the program ends"

# ---- 4. A killed host leaves only its lease, which runs out.
start "$H" Hana yes 3 host
waitfor Hana "$mapped_line" 15 || fail "short-lease session not mapped"
waitforward "$lan.10" 5 || fail "no forward for the short lease"
kill -9 "$pid_Hana"; wait "$pid_Hana" 2>/dev/null
waitforward "" 15 || fail "a killed host's forward did not expire"
echo "row 4: a killed host's forward expired with its lease"

# ---- 5. The router restarts with its rules rebuilt and no lease file: the
# next renewal restores the forward.
start "$H" Hana yes 4 host
waitfor Hana "$mapped_line" 15 || fail "not mapped before the router restart"
stop_daemon
rm -f "$work/leases"
router_rules
[ -z "$(forwards)" ] || fail "the rebuilt router still forwards"
start_daemon yes yes
waitforward "$lan.10" 15 || fail "the renewal did not restore the forward after the router restarted"
finish Hana
echo "row 5: after a router restart the renewal put the forward back"

# ---- 6. Each protocol alone is enough.
for mode in "yes no NAT-PMP" "no yes UPnP"; do
  set -- $mode
  stop_daemon; router_rules; start_daemon "$1" "$2"
  start "$H" Hana yes 3600 host
  waitfor Hana "$mapped_line" 15 || fail "with $3 only, no mapping"
  waitfor Hana "^MAPPING $3 ok" 1 || fail "the mapping did not come by $3"
  waitforward "$lan.10" 5 || fail "with $3 only, no forward"
  grep -E "^MAPPING $3 ok" "$work/Hana.log" | head -n 1
  finish Hana
  waitforward "" 5 || fail "with $3 only, the forward stayed after the program ended"
done
echo "row 6: NAT-PMP alone and UPnP alone each map the port"

# ---- 7. Migration in the lobby: the new host maps its own port.
stop_daemon; router_rules; start_daemon yes yes
start "$H" Hana yes 3600 host
waitfor Hana "$mapped_line" 15 || fail "migration: first host not mapped"
start "$M" Mira yes 3600 join "$lan.10"
waitfor Mira '^JOINED' 25 || fail "Mira did not join on the LAN"
grep -qE '^CHAT (Players on|Your router)' "$work/Mira.log" && fail "a joiner saw a router line before hosting"
finish Hana
waitfor Mira '^CHAT You are now the host\.$' 20 || fail "Mira did not become host"
waitfor Mira "$mapped_line" 15 || fail "the new host was not told its external address"
waitforward "$lan.11" 15 || fail "the router does not forward to the new host (has: $(forwards))"
finish Mira
echo "row 7: after a migration the new host mapped its own port"

# ---- 8. The switch off: no request reaches the router.
: > "$work/daemon.log"
before=$(wc -l < "$work/daemon.log")
start "$H" Hana no 3600 host
waitfor Hana '^READY' 10 || fail "switch off: the host did not start"
start "$M" Mira no 3600 join "$lan.10"
waitfor Mira '^JOINED' 25 || fail "switch off: the LAN player did not join"
sleep 2
[ -z "$(forwards)" ] || fail "switch off, yet the router forwards"
grep -q '^MAPPING' "$work/Hana.log" && fail "switch off, yet the mapper ran"
if grep -qiE 'nat-?pmp|SSDP|M-SEARCH|HTTP|SOAP|AddPortMapping' "$work/daemon.log"; then
  fail "switch off, yet the daemon heard a request: $(grep -iE 'nat-?pmp|SSDP|M-SEARCH|HTTP|SOAP' "$work/daemon.log" | head -n 3)"
fi
finish Mira; finish Hana
echo "row 8: with the switch off the router hears nothing"

# ---- 9. No gateway: the other line, the session works on the LAN.
stop_daemon
t0=$(date +%s%N)
start "$H" Hana yes 3600 host
waitfor Hana '^READY' 10 || fail "no gateway: the host did not start"
start "$M" Mira yes 3600 join "$lan.10"
waitfor Mira '^JOINED' 25 || fail "no gateway: the LAN player did not join"
waitfor Hana "$refused_line" 15 || fail "no gateway: the host was not told"
t1=$(date +%s%N)
tell Mira "chat still here"
waitfor Hana '^CHAT Mira: still here$' 5 || fail "no gateway: the session stopped working"
grep -qE '^CHAT (Players on|Your router)' "$work/Mira.log" && fail "no gateway: a joiner saw a router line"
grep -q '^CHAT Checked' "$work/Hana.log" && fail "no gateway: a joiner on the LAN was taken for a check from outside"
finish Mira; finish Hana
echo "row 9: without a gateway the host is told after $(ms "$t0" "$t1") ms and the LAN session plays on"

# ---- 10. An IPv6-only link (no IPv4 address anywhere on it): a player finds
# the host by the local search (link-local multicast) and joins; another
# joins by the host's IPv6 address as typed into the server dialog.
stop_daemon
ip netns add "$SB" && ip -n "$SB" link add br0 type bridge && ip -n "$SB" link set br0 up || fail "v6 bridge"
for ns in "$S6" "$T6"; do
  ip netns add "$ns" && ip -n "$ns" link set lo up || fail "netns $ns"
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=0 net.ipv6.conf.default.accept_dad=0 || fail "v6 sysctl"
done
plug "$SB" "$S6" eth0 "fd77::1/64"
plug "$SB" "$T6" eth0 "fd77::2/64"
for _ in $(seq 50); do
  ip -n "$T6" -6 addr show dev eth0 scope link | grep -q 'inet6' && ip -n "$S6" -6 addr show dev eth0 scope link | grep -q 'inet6' && break
  sleep 0.1
done
ip -n "$S6" -4 addr show dev eth0 | grep -q 'inet ' && fail "the IPv6 link has an IPv4 address"
start "$S6" Sol no 3600 host
waitfor Sol '^READY' 10 || fail "IPv6: the host did not start"
start "$T6" Tara no 3600 join ""
waitfor Tara '^JOINED' 25 || fail "IPv6: the local search did not find or join the host"
grep -E '^FOUND' "$work/Tara.log"
grep -qE '^FOUND Sol at fe80:' "$work/Tara.log" || fail "IPv6: the session was not found at its link-local address"
start "$T6" Ugo no 3600 join "[fd77::1]"
waitfor Ugo '^JOINED' 25 || fail "IPv6: joining by the host's IPv6 address failed"
tell Ugo "chat over six"
waitfor Tara '^CHAT Ugo: over six$' 10 || fail "IPv6: Tara did not hear Ugo"
waitfor Sol '^CHAT Ugo: over six$' 10 || fail "IPv6: the host did not hear Ugo"
tell Sol "chat back"
waitfor Ugo '^CHAT Sol: back$' 10 || fail "IPv6: Ugo did not hear the host"
finish Ugo; finish Tara; finish Sol
echo "row 10: on an IPv6-only link the search finds the host and players join by search and by address"
# ---- 11. The router restarts and forgets every mapping (its NAT-PMP epoch
# starts again; UPnP has no entry for us any more): the forward is back
# within the mapper's check, half a minute as players have it (a tenth of
# a minute for UPnP here, to keep the lab short). The line stays true.
for mode in "yes no NAT-PMP 30" "no yes UPnP 10"; do
  set -- $mode
  stop_daemon; router_rules; uptime=no start_daemon "$1" "$2"
  check=$4 start "$H" Hana yes 3600 host
  waitfor Hana "$mapped_line" 15 || fail "restart ($3): not mapped"
  waitforward "$lan.10" 5 || fail "restart ($3): no forward"
  stop_daemon; rm -f "$work/leases"; router_rules; uptime=no start_daemon "$1" "$2"
  t0=$(date +%s%N)
  [ -z "$(forwards)" ] || fail "restart ($3): the restarted router still forwards"
  waitforward "$lan.10" 60 || fail "restart ($3): the forward was not back within a minute"
  t1=$(date +%s%N)
  # NAT-PMP's epoch tells only a restart that came long after the last
  # answer; UPnP's check always sees the entry gone.
  if [ "$3" = UPnP ]; then
    waitfor Hana "^MAPPING $3 ok .*restored" 5 || fail "restart ($3): the mapper did not see the forward was gone"
  fi
  finish Hana
  echo "row 11: $3: the forward was back $(ms "$t0" "$t1") ms after the router restarted (check every $4 s)"
done

# ---- 12. While the router is down the line says the forward is gone, and
# says so again when it is back.
stop_daemon; router_rules; uptime=no start_daemon yes no
check=2 start "$H" Hana yes 3600 host
waitfor Hana "$mapped_line" 15 || fail "down: not mapped"
stop_daemon; router_rules
waitfor Hana '^CHAT Your router no longer forwards port 29760: players on the Internet cannot join you until it does again\.$' 15 \
  || fail "down: the line still offered the address"
rm -f "$work/leases"; uptime=no start_daemon yes no
waitfor Hana "^CHAT Players on the Internet can join you at $wan\.1 again\.\$" 15 || fail "down: no word that it is back"
waitforward "$lan.10" 5 || fail "down: no forward after the router came back"
finish Hana
echo "row 12: the line said the forward was gone while the router was down, and that it is back"

# ---- 13. SIGTERM (a logout) and SIGINT (Ctrl+C) end the program through
# its event loop: the session is left and the forward removed.
for sig in TERM INT; do
  stop_daemon; router_rules; start_daemon yes no
  start "$H" Hana yes 3600 host
  waitfor Hana "$mapped_line" 15 || fail "SIG$sig: not mapped"
  start "$M" Mira yes 3600 join "$lan.10"
  waitfor Mira '^JOINED' 25 || fail "SIG$sig: Mira did not join"
  waitfor Mira '^ROSTER 2$' 10 || fail "SIG$sig: Mira does not see two players"
  kill -"$sig" "$pid_Hana"
  waitfor Hana '^BYE$' 5 || fail "SIG$sig: the host did not end through its own way out"
  wait "$pid_Hana"; rc=$?
  [ "$rc" -eq 0 ] || fail "SIG$sig: the host ended with $rc"
  waitfor Mira '^CHAT Hana has resigned\.$' 5 || fail "SIG$sig: the host did not leave the session"
  waitfor Mira '^CHAT You are now the host\.$' 15 || fail "SIG$sig: Mira did not take over"
  # The new host maps its own port; the old host's forward is gone. The
  # new host may ask while the router still holds the old forward, and is
  # then given the next outside port.
  fport='2976[0-9]' waitforward "$lan.11" 15 || fail "SIG$sig: the router forwards to $(fport='2976[0-9]' forwards | tr '\n' ' ')"
  finish Mira
done
echo "row 13: SIGTERM and SIGINT leave the session and remove the forward"

# ---- 14. Behind a provider's NAT. A router that grants mappings and says
# its outside address is 100.64.0.2 (a small NAT-PMP responder stands in
# for it): the line never shows that address, nor one to forward; with a
# public IPv6 address it shows that one. A real router daemon on such an
# address refuses (it says it is not connected): the same line.
stop_daemon; router_rules
ip netns exec "$R" "$responder" "$lan.1" 100.64.0.2 > "$work/gateway.log" 2>&1 &
gateway=$!
sleep 0.3
provider_line="^CHAT You are behind your provider's NAT: players on the Internet cannot join you here, only a game hosted by a player they can reach\.\$"
start "$H" Hana yes 3600 host
waitfor Hana "$provider_line" 15 || fail "provider's NAT: wrong line"
grep -q '^MAPPING NAT-PMP ok' "$work/Hana.log" || fail "provider's NAT: the responder's grant was not taken"
finish Hana
ip -n "$H" addr add 2001:470:77::10/64 dev eth0 nodad || fail "v6 address"
start "$H" Hana yes 3600 host
waitfor Hana "^CHAT You are behind your provider's NAT: players on the Internet can join you only over IPv6, at \[2001:470:77::10\]\.\$" 15 \
  || fail "provider's NAT with IPv6: wrong line"
finish Hana
ip -n "$H" addr del 2001:470:77::10/64 dev eth0
kill "$gateway"; wait "$gateway" 2>/dev/null; gateway=""
ip -n "$R" addr flush dev wan0; ip -n "$R" addr add 100.64.0.2/24 dev wan0
start_daemon yes yes
start "$H" Hana yes 3600 host
waitfor Hana "$provider_line" 15 || fail "refusing router on 100.64.0.2: wrong line"
finish Hana
stop_daemon
ip -n "$R" addr flush dev wan0; ip -n "$R" addr add "$wan.1/24" dev wan0
grep -h '^CHAT' "$work/Hana.log"
if grep -hE '^CHAT .*(100\.64\.|forward)' "$work"/*.log; then fail "a line offered a shared address or advised a forward behind the provider's NAT"; fi
echo "row 14: behind a provider's NAT the line offers no address but IPv6, granted or refused"

# ---- 15. Two hosts behind one router: the second gets another port
# outside, says "address:port", and is joined by it; the first is joined by
# the bare address. By NAT-PMP and by UPnP.
for mode in "yes no NAT-PMP" "no yes UPnP"; do
  set -- $mode
  stop_daemon; router_rules; start_daemon "$1" "$2"
  start "$H" Hana yes 3600 host
  waitfor Hana "$mapped_line" 15 || fail "two hosts ($3): first not mapped"
  start "$M" Mira yes 3600 host
  waitfor Mira "^CHAT Players on the Internet can join you at $wan\.1:[0-9]+\.\$" 15 \
    || fail "two hosts ($3): the second host was not given address:port"
  port=$(sed -n "s/^CHAT Players on the Internet can join you at $wan\.1:\([0-9]*\)\.\$/\1/p" "$work/Mira.log" | head -n1)
  start "$E" Emil no 3600 join "$wan.1:$port"
  start "$F" Finn no 3600 join "$wan.1"
  waitfor Emil "^FOUND Mira at $wan\.1 $port\$" 25 || fail "two hosts ($3): $wan.1:$port did not find the second host"
  waitfor Emil '^JOINED' 25 || fail "two hosts ($3): Emil did not join the second host"
  waitfor Finn '^FOUND Hana at ' 25 || fail "two hosts ($3): the bare address did not find the first host"
  waitfor Finn '^JOINED' 25 || fail "two hosts ($3): Finn did not join the first host"
  waitfor Mira '^CHAT Emil: hello$' 10 || fail "two hosts ($3): the second host did not hear Emil"
  waitfor Mira "^CHAT Checked: a player on the Internet joined you at $wan\.1:$port\.\$" 10 \
    || fail "two hosts ($3): Emil's way in to the second host was not confirmed"
  waitfor Hana '^CHAT Finn: hello$' 10 || fail "two hosts ($3): the first host did not hear Finn"
  finish Emil; finish Finn; finish Mira; finish Hana
  echo "row 15: $3: two hosts behind one router, the second at $wan.1:$port, each joined from outside"
done

# ---- 16. A second session on one machine takes another port, and the
# line and the join say it.
stop_daemon; router_rules; start_daemon yes yes
start "$H" Hana yes 3600 host
waitfor Hana "$mapped_line" 15 || fail "one machine: first not mapped"
start "$H" Hugo yes 3600 host
waitfor Hugo "^CHAT Players on the Internet can join you at $wan\.1:[0-9]+\.\$" 15 || fail "one machine: the second session's line"
port=$(sed -n "s/^CHAT Players on the Internet can join you at $wan\.1:\([0-9]*\)\.\$/\1/p" "$work/Hugo.log" | head -n1)
start "$E" Emil no 3600 join "$wan.1:$port"
waitfor Emil "^FOUND Hugo at $wan\.1 $port\$" 25 || fail "one machine: the second session was not found at its port"
waitfor Emil '^JOINED' 25 || fail "one machine: Emil did not join the second session"
finish Emil; finish Hugo; finish Hana
echo "row 16: a second session on one machine is offered and joined at $wan.1:$port"

# ---- 17. A search that finds nothing says whether anything answered.
start "$E" Emil no 3600 join "$wan.99"
waitfor Emil '^NOTFOUND NoAnswer$' 30 || fail "an address nobody has: $(grep NOTFOUND "$work/Emil.log")"
finish Emil
start "$E" Emil no 3600 join "$wan.21:29765"
waitfor Emil '^NOTFOUND Refused$' 30 || fail "a machine with nothing on the port: $(grep NOTFOUND "$work/Emil.log")"
finish Emil
echo "row 17: an empty search tells an address that is not there from one that refuses the port"

# ---- 18. A player on the Internet itself (no router in front) hosts: the
# line gives its own address at once, and another joins by it.
start "$E" Emil yes 3600 host
waitfor Emil "^CHAT Players on the Internet can join you at $wan\.20\.\$" 15 || fail "public host: wrong line"
start "$F" Finn no 3600 join "$wan.20"
waitfor Finn '^JOINED' 25 || fail "public host: Finn did not join by the host's own address"
finish Finn; finish Emil
echo "row 18: a host on the Internet itself is offered at its own address and joined there"
echo "PASS"
