# Helpers of the Internet labs (sourced, not run): namespaces plugged into
# bridges, headless players (meshpeer) started in them and told what to do,
# and waiting for what they print. The sourcing script sets peer (the
# meshpeer binary), work (its folder) and pids=() first.

skip() { echo "SKIP: $*"; exit 77; }
fail() {
  echo "FAIL: $*"
  for f in "$work"/*.log; do echo "--- $f"; tail -n 40 "$f"; done
  exit 1
}
# Root, the tools and namespaces, or the lab skips.
lab_needs() {  # lab_needs <probe namespace>
  [ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
  for c in ip nft miniupnpd; do
    command -v "$c" >/dev/null || [ -x "/usr/sbin/$c" ] || skip "$c is missing"
  done
  upnpd=$(command -v miniupnpd || echo /usr/sbin/miniupnpd)
  ip netns add "$1" 2>/dev/null || skip "cannot create network namespaces here"
}
bridge() {  # bridge <ns>: a namespace holding one bridge, br0
  ip netns list | grep -qw "$1" || ip netns add "$1" || fail "netns $1"
  ip -n "$1" link add br0 type bridge && ip -n "$1" link set br0 up || fail "bridge $1"
}
plug() {  # plug <bridge ns> <ns> <ifname> <addr/len> [gateway]
  ip netns list | grep -qw "$2" || { ip netns add "$2" && ip -n "$2" link set lo up; } || fail "netns $2"
  local v="v$((${#pids[@]} + RANDOM % 10000))"
  ip -n "$1" link add "$v" type veth peer name "$3" netns "$2" || fail "veth $2"
  ip -n "$1" link set "$v" master br0 up
  ip -n "$2" addr add "$4" dev "$3"
  ip -n "$2" link set "$3" up
  [ -n "${5:-}" ] && ip -n "$2" route add default via "$5"
  return 0
}

# A miniupnpd configuration for a router namespace whose LAN side is lan0
# (on lan.0/24) and whose outside is wan0, in the nftables table pmr with
# the chains named below (the lab makes them).
upnpd_conf() {  # upnpd_conf <file> <natpmp yes|no> <upnp yes|no> <lan prefix> <lease file> <uuid digit>
  cat > "$1" <<CONF
ext_ifname=wan0
listening_ip=lan0
enable_upnp=$3
enable_natpmp=$2
secure_mode=yes
min_lifetime=1
system_uptime=${uptime:-yes}
uuid=6c1e5a52-0d7e-4b8e-9c0$6-$(printf '%012d' $$)
lease_file=$5
upnp_table_name=pmr
upnp_nat_table_name=pmr
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
allow 1024-65535 $4.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
}

start() {  # start <ns> <name> <switch yes|no> <lease> host|join [host text]
  local ns=$1 name=$2
  printf '[Player%%20Data]\nOpen%%20Router%%20Port=%s\n' "$3" > "$work/$name.ini"
  rm -f "$work/$name.in"; mkfifo "$work/$name.in"
  ip netns exec "$ns" env PM_LEASE="$4" PM_DISCOVERY_MS=1000 PM_CHECK="${check:-30}" \
    "$peer" "$5" "$name" "$work/$name.ini" "${@:6}" < "$work/$name.in" > "$work/$name.log" 2>&1 &
  pids+=($!)
  eval "pid_$name=$!"
  exec {fd}> "$work/$name.in"
  eval "fd_$name=$fd"
}
tell() { local fd; eval "fd=\$fd_$1"; echo "$2" >&"$fd"; }
finish() {  # finish <name>: quit and wait for the process
  local p; eval "p=\$pid_$1"
  kill -0 "$p" 2>/dev/null && tell "$1" quit 2>/dev/null
  for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$p" 2>/dev/null; wait "$p" 2>/dev/null
}
waitfor() {  # waitfor <name> <regex> <seconds>
  local deadline=$(( $(date +%s%N) + $3 * 1000000000 ))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    grep -qE "$2" "$work/$1.log" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
ms() { echo $(( ($2 - $1) / 1000000 )); }
