#!/usr/bin/env bash
# The lab of bench_net_router: a router namespace (NAT, miniupnpd on its LAN
# side, an unlisted 203.0.114.0/24 WAN on a dummy link) and one host behind
# it. Runs the host three times per case and prints one "figure: value" line
# each: medians of the time to the line and of the worker's blocking time,
# and the longest event-loop gap (median and worst of the runs) against
# hosting with the switch off over the same stretch. On a loaded machine the
# gaps are the scheduler's as much as ours: read them against the baseline.
set -uo pipefail
bench=${1:?usage: router_bench.sh <bench_net_router> [<mesh_test.sh> <meshpeer>]}
meshlab=${2:-}
meshpeer=${3:-}
[ "$(id -u)" -eq 0 ] || { echo "needs root (network namespaces)"; exit 77; }
upnpd=$(command -v miniupnpd || echo /usr/sbin/miniupnpd)
[ -x "$upnpd" ] || { echo "miniupnpd is missing"; exit 77; }

tag="pmb$$"; R="${tag}r"; H="${tag}h"
work=$(mktemp -d /tmp/pm-routerbench.XXXXXX)
daemon=""
cleanup() {
  [ -n "$daemon" ] && kill -9 "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
  ip netns del "$R" 2>/dev/null; ip netns del "$H" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$R" && ip netns add "$H" || exit 1
ip -n "$R" link set lo up; ip -n "$H" link set lo up
ip -n "$R" link add lan0 type veth peer name eth0 netns "$H"
ip -n "$R" addr add 10.209.78.1/24 dev lan0; ip -n "$R" link set lan0 up
ip -n "$H" addr add 10.209.78.10/24 dev eth0; ip -n "$H" link set eth0 up
ip -n "$H" route add default via 10.209.78.1
# The WAN side leads nowhere: a veth pair whose both ends stay in the router.
ip -n "$R" link add wan0 type veth peer name wanx
ip -n "$R" addr add 203.0.114.1/24 dev wan0; ip -n "$R" link set wan0 up; ip -n "$R" link set wanx up
ip netns exec "$R" sysctl -qw net.ipv4.ip_forward=1

router() {  # router <natpmp> <upnp>
  [ -n "$daemon" ] && { kill "$daemon"; wait "$daemon" 2>/dev/null; daemon=""; }
  ip netns exec "$R" nft delete table inet pmr 2>/dev/null
  ip netns exec "$R" nft -f - <<NFT
table inet pmr {
  chain forward { type filter hook forward priority 0; policy drop; ct state established,related accept; jump miniupnpd; }
  chain miniupnpd {}
  chain prerouting { type nat hook prerouting priority -100; policy accept; jump prerouting_miniupnpd; }
  chain postrouting { type nat hook postrouting priority 100; policy accept; jump postrouting_miniupnpd; oifname "wan0" masquerade; }
  chain prerouting_miniupnpd {}
  chain postrouting_miniupnpd {}
}
NFT
  cat > "$work/conf" <<CONF
ext_ifname=wan0
listening_ip=lan0
enable_natpmp=$1
enable_upnp=$2
secure_mode=yes
min_lifetime=1
uuid=6c1e5a52-0d7e-4b8e-9c0a-$(printf '%012d' $$)
lease_file=$work/leases
upnp_table_name=pmr
upnp_nat_table_name=pmr
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
allow 1024-65535 10.209.78.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
  ip netns exec "$R" "$upnpd" -f "$work/conf" -d -P "$work/pid" > "$work/daemon.log" 2>&1 &
  daemon=$!
  sleep 0.5
}
field() { sed -n "s/.* $1=\([0-9.-]*\).*/\1/p"; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
worst() { sort -n | tail -n1; }
run() {  # run <case> <on|off>: three hostings
  : > "$work/$1"
  for _ in 1 2 3; do
    ip netns exec "$H" env QT_QPA_PLATFORM=offscreen "$bench" --host "$2" 2>/dev/null | grep '^result' >> "$work/$1"
  done
  cat "$work/$1" >&2
}

router yes no;  run natpmp on
router no yes;  run upnp on
run baseline off

for c in natpmp upnp; do
  echo "portmap_${c}_runs_mapped_of_3: $(grep -c '^result mapped' "$work/$c")"
  echo "portmap_${c}_start_to_mapped_median_ms: $(field start_to_line_ms < "$work/$c" | median)"
  echo "portmap_${c}_library_calls_median_ms: $(field ${c}_ms < "$work/$c" | median)"
  echo "portmap_${c}_longest_ui_gap_median_ms: $(field longest_gap_ms < "$work/$c" | median)"
  echo "portmap_${c}_longest_ui_gap_worst_ms: $(field longest_gap_ms < "$work/$c" | worst)"
done
base=$(field longest_gap_ms < "$work/baseline" | worst)
echo "hosting_unmapped_longest_ui_gap_median_ms: $(field longest_gap_ms < "$work/baseline" | median)"
echo "hosting_unmapped_longest_ui_gap_worst_ms: $base"
for c in natpmp upnp; do
  g=$(field longest_gap_ms < "$work/$c" | worst)
  echo "portmap_${c}_worst_ui_gap_to_unmapped_ratio: $(awk -v a="$g" -v b="$base" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')"
done

# The router restarts (rules rebuilt, no lease file) under a host that goes
# on hosting: how long until it forwards to the host again.
forwarding() { ip netns exec "$R" nft list table inet pmr 2>/dev/null | grep -q 'dnat .*10\.209\.78\.10'; }
restart_run() {  # restart_run <natpmp> <upnp>: seconds without the forward
  # A router without the last run's leases, so the forward waited for is this host's.
  rm -f "$work/leases"
  router "$1" "$2"
  ip netns exec "$H" env QT_QPA_PLATFORM=offscreen "$bench" --host on --stay 80 > /dev/null 2>&1 &
  local host=$! t0 t1 n=0
  while ! forwarding && [ $n -lt 150 ]; do sleep 0.1; n=$((n + 1)); done
  # A reboot: the daemon goes (writing its leases on the way out), they are
  # lost, the rules are rebuilt and the daemon starts afresh.
  kill "$daemon"; wait "$daemon" 2>/dev/null; daemon=""
  rm -f "$work/leases"
  router "$1" "$2"
  t0=$(date +%s%N); n=0
  while ! forwarding && [ $n -lt 750 ]; do sleep 0.1; n=$((n + 1)); done
  t1=$(date +%s%N)
  kill "$host" 2>/dev/null; wait "$host" 2>/dev/null
  forwarding_back=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f", (b - a) / 1e9}')
}
restart_run yes no; echo "portmap_natpmp_forward_back_after_router_restart_s: $forwarding_back"
restart_run no yes; echo "portmap_upnp_forward_back_after_router_restart_s: $forwarding_back"
echo "forward_back_goal_s: 60"
echo "frame_60hz_ms: 16.667"

# A match of four across three homes: the host leaves and the earliest
# joined, behind a router that cannot map, takes over. The lab prints its
# figures whether or not its rows hold.
if [ -n "$meshlab" ] && [ -x "$meshpeer" ]; then
  bash "$meshlab" "$meshpeer" --figures 2>/dev/null | grep -E '^mesh_[a-z_0-9]+: '
  echo "mesh_resume_goal_ms: 3000"
  echo "mesh_pairs_linked_directly_goal_share: 1.00"
else
  echo "mesh figures skipped: no meshpeer built" >&2
fi
