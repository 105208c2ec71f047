#!/usr/bin/env bash
# Live players under attack. Three players (Hana hosts, Ivo joined first,
# then Jun) each in a network namespace of its own on a bridge, numbering a
# message to all every 100 ms; an attacker in a fifth namespace holding 16
# extra source addresses, and a would-be joiner (Kai) in a sixth. One row per
# attack, each on a fresh session: the attack runs bounded in count and time,
# then the row asserts its outcome and that the live players are still
# there for each other (every live player in every live roster, numbered
# messages still arriving, no sequence gap, nobody told the session is
# lost). Each row's worst delay of a numbered message between live players
# is printed as a figure, never asserted. Every row runs even after one
# failed; the summary lists them all. Needs root (ip netns); skips with 77.
#   hostile_test.sh <lanpeer> <hostilepeer> [row name regex]
set -uo pipefail
peer=${1:?usage: hostile_test.sh <lanpeer> <hostilepeer> [rows]}
evil=${2:?usage: hostile_test.sh <lanpeer> <hostilepeer> [rows]}
only=${3:-.}
port=29761

# The attacker may be cut off by its victims: a command to it then fails
# instead of ending the script.
trap '' PIPE
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
command -v ip >/dev/null || skip "ip (iproute2) is missing"

tag="pmh$$"
br="${tag}br"
declare -A ns=([Hana]="${tag}a" [Ivo]="${tag}b" [Jun]="${tag}c" [Kai]="${tag}d" [evil]="${tag}x")
declare -A addr=([Hana]=169.254.77.1 [Ivo]=169.254.77.2 [Jun]=169.254.77.3 [Kai]=169.254.77.4 [evil]=169.254.77.10)
sources=()
for i in $(seq 1 24); do sources+=("169.254.88.$i"); done
work=$(mktemp -d /tmp/pm-hostile.XXXXXX)
pids=()

cleanup() {
  exec 7>&- 2>/dev/null
  for p in "${pids[@]}"; do kill -CONT "$p" 2>/dev/null; kill -9 "$p" 2>/dev/null; done 2>/dev/null
  wait 2>/dev/null
  for n in "${ns[@]}" "$br"; do ip netns del "$n" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$br" 2>/dev/null || skip "cannot create network namespaces here"
die() { echo "FAIL: $*"; exit 1; }
ip -n "$br" link add br0 type bridge || die "bridge"
ip -n "$br" link set br0 up
i=1
for who in Hana Ivo Jun Kai evil; do
  n=${ns[$who]}
  ip netns add "$n" || die "netns $n"
  ip -n "$br" link add "v$i" type veth peer name eth0 netns "$n" || die "veth $i"
  ip -n "$br" link set "v$i" master br0 up
  ip -n "$n" link set lo up
  ip -n "$n" addr add "${addr[$who]}/16" broadcast 169.254.255.255 dev eth0
  ip -n "$n" link set eth0 up
  i=$((i + 1))
done
for s in "${sources[@]}"; do ip -n "${ns[evil]}" addr add "$s/16" dev eth0 || die "address $s"; done

nowms() { date +%s%3N; }
log() { echo "$rowdir/$1.log"; }
start() {  # start <who> <lanpeer args...>
  local who=$1; shift
  ip netns exec "${ns[$who]}" env QT_QPA_PLATFORM=offscreen LANPEER_SEARCH_MS=400 LANPEER_PAD="${pad[$who]:-0}" \
    "$peer" "$@" \
    > "$(log "$who")" 2>&1 &
  pids+=($!)
  pid[$who]=$!
}
waitfor() {  # waitfor <who> <regex> <seconds>
  local deadline=$(( $(date +%s%N) + $3 * 1000000000 ))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    grep -qE "$2" "$(log "$1")" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
idof() { awk '/^(READY|JOINED)/ {print $2; exit}' "$(log "$1")"; }
roster() { grep '^ROSTER' "$(log "$1")" | tail -n1; }
seqs() { grep -c "^SEQ $2 " "$(log "$1")"; }

# One row's state: its players, their ids and pids, what it found wrong.
declare -A id pid pad
problems=()
bad() { problems+=("$*"); }

# Hana hosts; Ivo joins first (the rightful successor), then Jun and, for
# the rows of a hostile member, the attacker.
session() {  # session [member]
  start Hana host "$port" Hana
  waitfor Hana '^READY' 10 || { bad "host did not start"; return 1; }
  start Ivo join "$port" Ivo
  waitfor Ivo '^JOINED' 20 || { bad "Ivo did not join"; return 1; }
  start Jun join "$port" Jun
  waitfor Jun '^JOINED' 20 || { bad "Jun did not join"; return 1; }
  if [ "${1:-}" = member ]; then
    mkfifo "$rowdir/evil.in"
    ip netns exec "${ns[evil]}" env QT_QPA_PLATFORM=offscreen "$evil" member "$port" Evil ${evilflags:-} \
      < "$rowdir/evil.in" > "$(log evil)" 2>&1 &
    pids+=($!)
    pid[evil]=$!
    exec 7> "$rowdir/evil.in"
  fi
  if [ "${1:-}" = member ]; then
    waitfor evil '^JOINED' 20 || { bad "the attacker did not join"; return 1; }
    id[evil]=$(idof evil)
  fi
  for p in Hana Ivo Jun; do id[$p]=$(idof $p); done
  # Everybody hears everybody's numbers before the attack starts.
  for a in Hana Ivo Jun; do
    for b in Hana Ivo Jun; do
      [ "$a" = "$b" ] && continue
      waitfor "$a" "^SEQ ${id[$b]} " 10 || { bad "$a hears no numbers from $b"; return 1; }
    done
  done
  return 0
}
evilsay() { echo "$*" >&7; }
attacker() {  # attacker <name> <hostilepeer args...>: runs in the background
  local name=$1; shift
  ip netns exec "${ns[evil]}" "$evil" "$@" > "$rowdir/$name.log" 2>&1 &
  pids+=($!)
  pid[$name]=$!
}
result() { grep -h "^$2" "$rowdir/$1.log" | tail -n1; }
field() { sed -nE "s/.* $2=([0-9.]+).*/\1/p" <<< "$1"; }

# The live players are still a session: each in every other's roster with
# the expected host, numbers still arriving from each, no gap, nobody lost.
alive() {  # alive <host> <players...>
  local host=$1; shift
  local p q before=()
  for p in "$@"; do
    local r; r=$(roster "$p")
    [[ "$r" == *" host=${id[$host]}" ]] || bad "$p: roster '$r', expected host ${id[$host]} ($host)"
    local list=${r#ROSTER }
    list=${list%% *}
    for q in "$@"; do
      [[ ",$list," == *",${id[$q]},"* ]] || bad "$p lost $q from its roster: '$r'"
    done
    grep -q '^LOST' "$(log "$p")" && bad "$p was told the session is lost"
    for q in "$@"; do
      [ "$p" = "$q" ] && continue
      grep -q "^LEFT ${id[$q]}\$" "$(log "$p")" && bad "$p saw $q leave"
      grep -q "^GAP from ${id[$q]} " "$(log "$p")" && bad "$p: numbers from $q lost or reordered"
      before+=("$p:$q:$(seqs "$p" "${id[$q]}")")
    done
  done
  sleep 2.2
  local e
  for e in "${before[@]}"; do
    IFS=: read -r p q n <<< "$e"
    [ "$(seqs "$p" "${id[$q]}")" -gt "$n" ] || bad "$p hears no more numbers from $q"
  done
}

# Kai tries to join, up to three times, each try a fresh program.
kaijoins() {
  local try
  for try in 1 2 3; do
    start Kai join "$port" Kai
    local k=${pid[Kai]} deadline=$(( $(date +%s) + 12 ))
    while kill -0 "$k" 2>/dev/null && ! grep -q '^JOINED' "$(log Kai)" && [ "$(date +%s)" -lt "$deadline" ]; do
      sleep 0.1
    done
    if grep -q '^JOINED' "$(log Kai)"; then
      echo "    Kai joined on try $try"
      return 0
    fi
    echo "    Kai try $try: $(grep -hE '^(OPENFAIL|NOTFOUND|FOUND)' "$(log Kai)" | tr '\n' ' ')"
    kill -9 "$k" 2>/dev/null
    mv "$(log Kai)" "$rowdir/Kai.try$try.log"
  done
  return 1
}

worst() {  # worst delay in ms over the row, from the logs of live players
  local p files=()
  for p in "$@"; do files+=("$(log "$p")"); done
  awk -v t0="$rowstart" '$1 == "LAT" && $2 >= t0 && $3 > w { w = $3 } END { print w + 0 }' "${files[@]}"
}

declare -a summary figures
failed=0
row() {  # row <name> <asserted outcome> <function> [<players whose delay counts>]
  local name=$1 outcome=$2 fn=$3 live=${4:-Hana Ivo Jun}
  [[ "$name" =~ $only ]] || return 0
  rowdir="$work/$name"
  mkdir -p "$rowdir"
  problems=()
  id=()
  pid=()
  local first=${#pids[@]}
  echo "--- $name: $outcome"
  local t0; t0=$(nowms)
  # A row may set the stage before its session forms and clear it after.
  declare -F "${fn}_before" >/dev/null && "${fn}_before"
  if session $( [[ "$fn" == member_* ]] && echo member ); then
    rowstart=$(nowms)
    $fn
  fi
  declare -F "${fn}_after" >/dev/null && "${fn}_after"
  local ms; ms=$(worst $live)
  local took=$(( ($(nowms) - t0) / 1000 ))
  exec 7>&- 2>/dev/null
  for p in "${pids[@]:$first}"; do kill -CONT "$p" 2>/dev/null; kill -9 "$p" 2>/dev/null; done 2>/dev/null
  wait 2>/dev/null
  figures+=("hostile_${name}_worst_live_delay: $ms ms")
  if [ ${#problems[@]} -eq 0 ]; then
    summary+=("PASS  $name  ($took s)")
    echo "    PASS ($took s, worst live delay $ms ms)"
  else
    failed=$((failed + 1))
    summary+=("FAIL  $name: ${problems[0]}")
    printf '    FAIL: %s\n' "${problems[@]}"
    for f in "$rowdir"/*.log; do echo "    --- $(basename "$f")"; grep -vE '^(SEQ|LAT)' "$f" | tail -n 15 | sed 's/^/      /'; done
  fi
}

# ---------------------------------------------------------------- rows

member_false_claim() {
  kill -9 "${pid[Hana]}"
  evilsay "claim ${id[Ivo]}"
  waitfor evil '^CLAIMED' 5
  waitfor Ivo '^HOST$' 15 || bad "Ivo, the earliest joined, did not become host"
  grep -q '^HOST$' "$(log Jun)" && bad "Jun became host"
  sleep 1
  alive Ivo Ivo Jun
}

member_relay_flood() {
  # The victim hitches for half a second (a slow disk, a busy CPU) just as
  # the flood through the host starts.
  kill -STOP "${pid[Jun]}"
  evilsay "flood ${id[Jun]} 3000 4000"
  sleep 0.5
  kill -CONT "${pid[Jun]}"
  waitfor evil '^FLOODED' 10 || bad "the flood did not end"
  echo "    $(result evil FLOODED)"
  sleep 1
  alive Hana Hana Ivo Jun
}

member_unreachable_report() {
  # Jun freezes for two seconds; meanwhile the attacker says it cannot reach him.
  kill -STOP "${pid[Jun]}"
  sleep 1.7
  evilsay "report ${id[Jun]} 500"
  sleep 0.6
  kill -CONT "${pid[Jun]}"
  waitfor evil '^REPORTED' 5
  sleep 1
  alive Hana Hana Ivo Jun
}

halfopen_lockout() {
  attacker halfopen halfopen "${addr[Hana]}" "$port" 4 40 "${sources[@]:0:16}"
  sleep 2
  kaijoins || bad "Kai could not join within three tries while idle connections were held"
  kill "${pid[halfopen]}" 2>/dev/null
  alive Hana Hana Ivo Jun
}

candidate_squat() {
  attacker squat squat "${addr[Hana]}" "$port" 2 40 "${sources[0]}" "${sources[1]}"
  sleep 2
  kaijoins || bad "Kai could not join within three tries while candidates squatted"
  kill "${pid[squat]}" 2>/dev/null
  alive Hana Hana Ivo Jun
}

fresh_candidates() {
  # One candidate from each of 24 addresses, each replaced by a fresh Hello
  # every 2.1 s: about 11 Hellos a second, none of them idle for long.
  attacker freshsquat freshsquat "${addr[Hana]}" "$port" 2100 40 "${sources[@]}"
  sleep 3
  kaijoins || bad "Kai could not join within three tries while fresh candidates were held"
  kill "${pid[freshsquat]}" 2>/dev/null
  alive Hana Hana Ivo Jun
}

# Jun and the attacker cannot link (a blackhole between them): they play
# through the host. The attacker reads and pings but never acknowledges
# while Jun sends it about 80 KB a second: Jun must not be cut for it.
member_never_acks_before() {
  ip -n "${ns[evil]}" route add blackhole "${addr[Jun]}/32"
  pad[Jun]=8000
  evilflags=noack
}
member_never_acks_after() {
  ip -n "${ns[evil]}" route del blackhole "${addr[Jun]}/32" 2>/dev/null
  pad=()
  evilflags=
}
member_never_acks() {
  evilsay "relayed ${id[Jun]}"
  waitfor evil '^RELAYED' 5
  [ "$(result evil RELAYED)" = "RELAYED 1" ] || bad "the attacker and Jun did not play through the host"
  sleep 10
  alive Hana Hana Ivo Jun
}

member_hostlost_cap() {
  # "I lost the host", naming the host and the highest next id, to everyone.
  evilsay "hostlost ${id[Hana]} 2147483647"
  waitfor evil '^HOSTLOST' 5 || bad "the attacker sent no HostLost"
  echo "    $(result evil HOSTLOST)"
  sleep 1
  # Two joins one after the other: the second one finds the session as
  # open as the first did.
  kaijoins || bad "Kai could not join after the false HostLost"
  kill -9 "${pid[Kai]}" 2>/dev/null
  mv "$(log Kai)" "$rowdir/Kai.first.log"
  sleep 4
  kaijoins || bad "a second joiner was refused after the false HostLost"
  kill -9 "${pid[Kai]}" 2>/dev/null
  alive Hana Hana Ivo Jun
}

fake_discovery() {
  attacker fakehost fakehost "$port" 64 20 Hana
  waitfor fakehost '^FAKEHOST ready' 5 || bad "the fake host did not start"
  start Kai join "$port" Kai
  waitfor Kai '^(FOUND|NOTFOUND)' 15 || bad "Kai's search did not end"
  local fakes real
  fakes=$(grep -c "^ENTRY ${addr[evil]} " "$(log Kai)")
  real=$(grep -c "^ENTRY ${addr[Hana]} " "$(log Kai)")
  echo "    Kai's list: $real real, $fakes from the fake host"
  [ "$real" -eq 1 ] || bad "the real session is not listed once (listed $real times)"
  [ "$fakes" -le 8 ] || bad "the fake host got $fakes entries into one search"
  kill "${pid[fakehost]}" 2>/dev/null
  alive Hana Hana Ivo Jun
}

malformed_frames() {
  local w
  for w in Hana Ivo; do
    ip netns exec "${ns[evil]}" "$evil" malformed "${addr[$w]}" "$port" > "$rowdir/malformed$w.log" 2>&1
    local r; r=$(result "malformed$w" 'MALFORMED closed=')
    echo "    at $w: $r"
    [[ "$r" == "MALFORMED closed=8/8 "* ]] || bad "$w kept a link open after a malformed frame: $r"
  done
  alive Hana Hana Ivo Jun
}

slowloris() {
  ip netns exec "${ns[evil]}" "$evil" slowloris "${addr[Hana]}" "$port" 4 10 > "$rowdir/slowloris.log" 2>&1
  local r; r=$(result slowloris SLOWLORIS)
  echo "    $r"
  [[ "$r" == "SLOWLORIS closed=4/4 "* ]] || bad "a slow handshake outlived its deadline: $r"
  alive Hana Hana Ivo Jun
}

impersonation() {
  ip netns exec "${ns[evil]}" "$evil" impersonate "${addr[Hana]}" "$port" "${addr[Ivo]}" "${id[Jun]}" 16 \
    > "$rowdir/impersonate.log" 2>&1
  local r; r=$(result impersonate IMPERSONATE)
  echo "    $r"
  [[ "$r" == "IMPERSONATE welcomed=0 closed=16/16" ]] || bad "posing as Jun got somewhere: $r"
  alive Hana Hana Ivo Jun
}

query_flood() {
  ip netns exec "${ns[evil]}" "$evil" queryflood "${addr[Hana]}" "$port" 200000 3 > "$rowdir/queryflood.log" 2>&1
  local r; r=$(result queryflood QUERYFLOOD)
  echo "    $r"
  local replies secs
  replies=$(field "$r" replies)
  secs=$(field "$r" secs)
  # At most kRepliesPerSourcePerSecond (8) a second to one source.
  [ -n "$replies" ] && awk -v r="$replies" -v s="$secs" 'BEGIN { exit !(r <= 8 * (s + 2)) }' \
    || bad "the host answered a query flood too often: $r"
  awk -v a="$(field "$r" amplification)" 'BEGIN { exit !(a < 1) }' || bad "discovery amplifies: $r"
  figures+=("hostile_query_flood_rate: $(field "$r" rate) queries/s")
  alive Hana Hana Ivo Jun
}

join_leave_storm() {
  ip netns exec "${ns[evil]}" "$evil" joinstorm "${addr[Hana]}" "$port" 40 12 "${sources[@]:0:16}" \
    > "$rowdir/joinstorm.log" 2>&1
  local r; r=$(result joinstorm JOINSTORM)
  echo "    $r"
  [ "$(field "$r" admitted)" -gt 0 ] 2>/dev/null || bad "the storm never got in, so it tested nothing: $r"
  sleep 1.5
  local want="ROSTER ${id[Hana]},${id[Ivo]},${id[Jun]} host=${id[Hana]}"
  for p in Hana Ivo Jun; do
    [ "$(roster $p)" = "$want" ] || bad "$p has '$(roster $p)' after the storm, expected '$want'"
  done
  alive Hana Hana Ivo Jun
}

member_replay_and_forged_acks() {
  evilsay "replay ${id[Ivo]}"
  waitfor evil '^REPLAYED' 5 || bad "the replay did not run"
  sleep 1
  grep -q "^GAP from ${id[evil]} " "$(log Ivo)" && bad "a replayed message reached Ivo's game"
  alive Hana Hana Ivo Jun
}

killed_host() {
  kill -9 "${pid[Hana]}"
  waitfor Ivo '^HOST$' 15 || bad "Ivo did not take over from the killed host"
  grep -q '^HOST$' "$(log Jun)" && bad "Jun became host too"
  sleep 1
  alive Ivo Ivo Jun
}

stalled_host() {
  kill -STOP "${pid[Hana]}"
  waitfor Ivo '^HOST$' 25 || bad "Ivo did not take over from the stalled host"
  grep -q '^HOST$' "$(log Jun)" && bad "Jun became host too"
  sleep 1
  alive Ivo Ivo Jun
  # Run again, the stalled host finds the session went on without it: it is
  # the one that lost the session, not everybody else.
  kill -CONT "${pid[Hana]}"
  waitfor Hana '^LOST$' 5 || bad "the stalled host, run again, did not learn it lost the session"
  grep -qE "^LEFT (${id[Ivo]}|${id[Jun]})\$" "$(log Hana)" && bad "the stalled host declared the others gone"
  echo "    the stalled host, continued: $(grep -hE '^(LOST|LEFT|ROSTER)' "$(log Hana)" | tail -n 3 | tr '\n' ' ')"
}

start_all=$(date +%s)
row false_host_claim "the successor Ivo becomes host; Jun keeps Ivo" member_false_claim "Ivo Jun"
row relay_flood "the flooded Jun stays in every roster" member_relay_flood "Hana Ivo"
row unreachable_report "Jun, frozen 2 s and reported unreachable, stays" member_unreachable_report "Hana Ivo"
row halfopen_lockout "Kai joins within 3 tries against 4 idle connections from each of 16 addresses" halfopen_lockout
row candidate_squat "Kai joins within 3 tries against squatting candidates" candidate_squat
row fresh_candidates "Kai joins within 3 tries against fresh candidates from 24 addresses" fresh_candidates
row never_acks "Jun, sending 80 KB/s through the host to a reader that never acknowledges, stays" member_never_acks
row hostlost_cap "after a HostLost naming the highest next id, two joiners in turn get in" member_hostlost_cap
row fake_discovery "the real session is listed, at most 8 fakes from one address" fake_discovery
row malformed_frames "every malformed or truncated frame closes its link" malformed_frames
row slowloris "slow handshakes are closed" slowloris
row impersonation "posing as a member never gets a link" impersonation
row query_flood "a query flood gets at most 8 replies a second, no amplification" query_flood
row join_leave_storm "after a join/leave storm the roster is the three players" join_leave_storm
row replay_forged_acks "replays and forged acks reach nobody's game" member_replay_and_forged_acks
row killed_host "Ivo succeeds the killed host; Jun stays" killed_host "Ivo Jun"
row stalled_host "Ivo succeeds the stalled host; Jun stays; the old host, run again, loses the session" \
  stalled_host "Ivo Jun"

echo "=== summary ($(( $(date +%s) - start_all )) s)"
printf '%s\n' "${summary[@]}"
printf '%s\n' "${figures[@]}"
[ "$failed" -eq 0 ] || { echo "FAIL: $failed row(s)"; exit 1; }
echo "PASS"
