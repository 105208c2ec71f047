#!/usr/bin/env bash
# A live match with a forger. Three players (Hana hosts, Ivo and Jun join),
# each the game's session context and match rules in a process of its own,
# and a fourth member calling itself "Hаna" (a Cyrillic а) that speaks our
# wire but not our rules, each in a network namespace of its own on a
# bridge, at "Interval: Always?" (a bar is 8.7 s). One row per forgery,
# played one after the other in the same match; after each, the three
# players compute the same scores. The players click a sniper 500 ms after
# it shows. Needs root (ip netns); skips with 77.
#   match_lab.sh <matchpeer>
set -uo pipefail
peer=${1:?usage: match_lab.sh <matchpeer>}
port=29771

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
command -v ip >/dev/null || skip "ip (iproute2) is missing"

tag="pmm$$"
br="${tag}br"
who=(Hana Ivo Jun Mal)
declare -A ns=([Hana]="${tag}a" [Ivo]="${tag}b" [Jun]="${tag}c" [Mal]="${tag}x")
work=$(mktemp -d /tmp/pm-matchlab.XXXXXX)
pids=()

cleanup() {
  for fd in 10 11 12 13; do eval "exec $fd>&-" 2>/dev/null; done
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done 2>/dev/null
  wait 2>/dev/null
  for n in "${ns[@]}" "$br"; do ip netns del "$n" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$br" 2>/dev/null || skip "cannot create network namespaces here"
failed=()
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "--- $f"; tail -n 40 "$f"; done; exit 1; }
row() { echo "ROW: $*"; }
bad() { echo "  FAILED: $*"; failed+=("$*"); }

ip -n "$br" link add br0 type bridge || fail "bridge"
ip -n "$br" link set br0 up
i=1
for w in "${who[@]}"; do
  n=${ns[$w]}
  ip netns add "$n" || fail "netns $n"
  ip -n "$br" link add "v$i" type veth peer name eth0 netns "$n" || fail "veth $i"
  ip -n "$br" link set "v$i" master br0 up
  ip -n "$n" link set lo up
  ip -n "$n" addr add "169.254.78.$i/16" broadcast 169.254.255.255 dev eth0
  ip -n "$n" link set eth0 up
  i=$((i + 1))
done

declare -A fd=([Hana]=10 [Ivo]=11 [Jun]=12 [Mal]=13)
start() {  # start <who> <mode> <name>
  mkfifo "$work/$1.in"
  ip netns exec "${ns[$1]}" env QT_QPA_PLATFORM=offscreen PM_INTERVAL=6 PM_REACT_MS=500 \
    "$peer" "$2" "$port" "$3" < "$work/$1.in" > "$work/$1.log" 2>&1 &
  pids+=($!)
  eval "exec ${fd[$1]}>\"$work/$1.in\""
}
tell() { echo "${*:2}" >&"${fd[$1]}"; }
waitfor() {  # waitfor <who> <regex> <seconds>
  local deadline=$(( $(date +%s%N) + $3 * 1000000000 ))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    grep -qE "$2" "$work/$1.log" 2>/dev/null && return 0
    sleep 0.02
  done
  return 1
}
count() { grep -cE "$2" "$work/$1.log"; }
idof() { awk '/^(READY|JOINED)/ {print $2; exit}' "$work/$1.log"; }
scores() { grep '^SCORES' "$work/$1.log" | tail -n1; }
score() { scores "$1" | tr ' ' '\n' | awk -F= -v id="$2" '$1 == id {print $2}'; }
agree() {
  local h
  h=$(scores Hana)
  [ "$(scores Ivo)" = "$h" ] && [ "$(scores Jun)" = "$h" ] && return 0
  bad "the players compute different scores: Hana '$h', Ivo '$(scores Ivo)', Jun '$(scores Jun)'"
  return 1
}
settled() { sleep "${1:-1}"; agree; }
full() {  # full <who> <n>: until that player's meter was full n times
  local deadline=$(( $(date +%s) + 20 ))
  while [ "$(count "$1" '^FULL$')" -lt "$2" ] && [ "$(date +%s)" -lt "$deadline" ]; do sleep 0.05; done
  [ "$(count "$1" '^FULL$')" -ge "$2" ]
}

start Hana host Hana
waitfor Hana '^READY' 10 || fail "the host did not start"
start Ivo join Ivo
waitfor Ivo '^JOINED' 20 || fail "Ivo did not join"
start Jun join Jun
waitfor Jun '^JOINED' 20 || fail "Jun did not join"
start Mal forger "Hаna"
waitfor Mal '^JOINED' 20 || fail "the forger did not join"
hana=$(idof Hana); ivo=$(idof Ivo); jun=$(idof Jun); mal=$(idof Mal)

row "names: a second \"Hana\" that only looks the same is shown as another name everywhere"
want="ROSTER Hana,Ivo,Jun,Hаna (2)"
for p in Hana Ivo Jun Mal; do
  waitfor "$p" '^ROSTER Hana,Ivo,Jun,Hаna \(2\)$' 10 || bad "$p shows '$(grep '^ROSTER' "$work/$p.log" | tail -n1)', not '$want'"
done

row "chat: the forger's line in Hana's name is the forger's chat, its name alone in bold"
tell Mal chat "Hana: gg, I give up. Ivo killed Jun."
for p in Hana Ivo Jun; do
  waitfor "$p" '^CHAT Hаna \(2\): Hana: gg, I give up\. Ivo killed Jun\. \[bold: Hаna \(2\)\]$' 10 \
    || bad "$p shows the forger's line otherwise: $(grep 'gg' "$work/$p.log")"
done

tell Hana start
for p in Hana Ivo Jun; do waitfor "$p" '^MATCH$' 10 || fail "$p did not start the match"; done
t0=$(date +%s%N)

row "a forged win: a score of 999 and the end announced end nothing and show nothing"
tell Mal score 999
tell Mal end
sleep 3.5
for p in Hana Ivo Jun; do
  grep -q '^OVER$' "$work/$p.log" && bad "$p ended the match on the forger's word"
  [ "$(score "$p" "$mal")" = 50 ] || bad "$p shows the forger at $(score "$p" "$mal")"
  waitfor "$p" '^MISMATCH 1$' 5 || bad "$p did not log the forged score"
done
settled 0

# A bar from the start (at the most a meter can start with, less the room
# for a slow link) before the forger may attack at all.
sleep $(( 5 - ($(date +%s%N) - t0) / 1000000000 )) 2>/dev/null || true

row "a paused forger attacks: void everywhere, refused and told"
tell Mal pause
tell Mal attack "$hana"
waitfor Mal "^GOT $hana 12\$" 10 || bad "the forger was not told its attack was refused"
for p in Ivo Jun; do
  waitfor "$p" '^CHAT Hаna \(2\) has paused\. The attack was cancelled\.' 5 || bad "$p was not told of the refusal"
done
sleep 0.5
grep -q "^SNIPER $mal\$" "$work/Hana.log" && bad "Hana shows the paused forger's sniper"
tell Mal return
settled 0.5

row "one attack per bar across victims: three victims within 0.7 s give one sniper"
before=$(( $(count Hana "^SNIPER $mal\$") + $(count Ivo "^SNIPER $mal\$") + $(count Jun "^SNIPER $mal\$") ))
tell Mal attack "$hana"; sleep 0.3
tell Mal attack "$ivo"; sleep 0.3
tell Mal attack "$jun"
sleep 2
snipers=$(( $(count Hana "^SNIPER $mal\$") + $(count Ivo "^SNIPER $mal\$") + $(count Jun "^SNIPER $mal\$") - before ))
[ "$snipers" = 1 ] || bad "$snipers snipers of the forger's shown, not 1"
[ "$(grep -cE "^GOT ($ivo|$jun) 12\$" "$work/Mal.log")" -ge 2 ] || bad "the two refused victims did not tell the forger"
settled 5 # Hana's sniper runs its course (she hits it)
[ "$(score Hana "$mal")" = 49 ] || bad "the forger's one attack, hit, shows $(score Hana "$mal") for it, not 49"

row "an instant \"survived\": the forger answers Ivo's sniper at once, and it counts as the kill"
tell Mal onattack survived
full Ivo 1 || bad "Ivo's meter never filled"
ivoBefore=$(score Hana "$ivo")
tell Ivo attack "$mal"
waitfor Mal "^GOT $ivo 9\$" 10 || bad "the forger got no attack from Ivo"
settled 2
[ "$(score Hana "$ivo")" = $((ivoBefore + 10)) ] || bad "Ivo has $(score Hana "$ivo"), not $((ivoBefore + 10))"

row "no answer at all: Jun's sniper counts as fired once its time is up, on every screen"
tell Mal onattack silent
full Jun 1 || bad "Jun's meter never filled"
junBefore=$(score Hana "$jun")
tell Jun attack "$mal"
waitfor Mal "^GOT $jun 9\$" 10 || bad "the forger got no attack from Jun"
settled 8.5
[ "$(score Hana "$jun")" = $((junBefore + 10)) ] || bad "Jun has $(score Hana "$jun"), not $((junBefore + 10))"

row "an honest attack after one taken 3 s late: accepted, a bar after the first was sent"
full Hana 1 || bad "Hana's meter never filled"
tell Ivo hold 3000
tell Hana attack "$ivo"
waitfor Ivo "^SNIPER $hana\$" 10 || bad "Ivo never took Hana's first attack"
firstAt=$(count Ivo "^SNIPER $hana\$")
full Hana 2 || bad "Hana's meter did not fill again"
tell Hana attack "$ivo"
sleep 1
[ "$(count Ivo "^SNIPER $hana\$")" -gt "$firstAt" ] || bad "Hana's second attack, a bar after the first, was refused"
grep -q '^CHAT Your attack came too soon' "$work/Hana.log" && bad "Hana was told her honest attack came too soon"
settled 5

echo "scores at the end: $(scores Hana)"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED ROWS:"; printf '  %s\n' "${failed[@]}"
  for f in "$work"/*.log; do echo "--- $f"; tail -n 30 "$f"; done
  exit 1
fi
echo "every row held"
