#!/usr/bin/env bash
# Four players play Peltermesh from outside, each on a host of our own (a
# network namespace on a private bridge, link-local addresses) with a screen
# of its own (one Xvfb each, of different sizes), driven with the mouse and
# keyboard and read back from screenshots only:
#   Hana types her name, leaves the server address empty and starts a game;
#   Ivo finds it by searching the local network, Jun by Hana's address;
#   every lobby lists three players; a chat line of Jun's reaches the others;
#   Hana's interval step shows on the others' labels; Hana kicks Ivo, who is
#   told so and is back on the set-up panel, and both lobbies drop him; Ivo
#   browses, sees the game and joins again; Hana sets a quick match (energy
#   at every tick, the slowest sniper, a score limit of 70) and the others'
#   labels show the same; Kai, a bystander, sees the game listed, Hana
#   starts the match, and Kai's refreshed list no longer has it.
# The match, on the three match panels:
#   the rows name the same three players everywhere, all at 50; Jun attacks
#   Ivo: the sniper shows on Ivo's screen and Jun's view of it on Jun's, at
#   the same share of each screen's free range; Ivo shoots it through the
#   open door: every screen shows Ivo up by one and Jun down by one; Hana's
#   sniper shoots Jun, who does nothing: Hana up by ten, Jun down by ten
#   everywhere; Hana's meter fills again, and with it full Jun's program is
#   killed: on the two panels left Jun's row goes and Ivo's moves up, and
#   Hana's button for Ivo is still lit; her sniper shoots Ivo: Hana reaches
#   70 and the match ends on both screens (attack buttons gone, Hana's row
#   in bold, Ivo's loss of ten shown).
# Needs root (ip netns); skips with 77 otherwise.
set -uo pipefail
exe=${1:?usage: e2e_peltermesh.sh <peltermesh>}
exe=$(realpath "$exe")

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to make network namespaces"
for tool in ip Xvfb xdotool xwininfo import convert compare; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done

tag="pme$$"
br="${tag}br"
nss=("${tag}a" "${tag}b" "${tag}c" "${tag}d")
names=(Hana Ivo Jun Kai)
addrs=(169.254.88.1 169.254.88.2 169.254.88.3 169.254.88.4)
# Screens of different sizes: a sniper's place is a share of each screen's
# free range, which only shows where the sizes differ.
sizes=(1280x1024 1024x768 800x600 800x600)
everyone=(0 1 2 3)
work=$(mktemp -d /tmp/pm-e2e-mesh.XXXXXX)
shots="$work/shots"
mkdir -p "$shots"
pids=()     # the programs
xpids=()    # their X servers
displays=()
keep=0

cleanup() {
  for p in "${pids[@]}" "${xpids[@]}"; do kill "$p" 2>/dev/null; done
  sleep 0.2
  for p in "${pids[@]}" "${xpids[@]}"; do kill -9 "$p" 2>/dev/null; done
  wait 2>/dev/null
  for n in "${nss[@]}" "$br"; do ip netns del "$n" 2>/dev/null; done
  if [ "$keep" -eq 1 ]; then echo "screenshots and logs kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for i in "${everyone[@]}"; do
    [ -n "${displays[$i]:-}" ] && import -display ":${displays[$i]}" -window root "$shots/failure-${names[$i]}.png" 2>/dev/null
    [ -f "$work/${names[$i]}.log" ] && { echo "--- log of ${names[$i]}"; tail -n 40 "$work/${names[$i]}.log"; }
  done
  keep=1
  exit 1
}

# ---- Hosts: every link is made inside the bridge's namespace, so nothing
# appears among the machine's own interfaces.
ip netns add "$br" 2>/dev/null || skip "cannot create network namespaces here"
ip -n "$br" link add br0 type bridge || fail "bridge"
ip -n "$br" link set br0 up
for i in "${everyone[@]}"; do
  n=${nss[$i]}
  ip netns add "$n" || fail "netns $n"
  ip -n "$br" link add "v$i" type veth peer name eth0 netns "$n" || fail "veth $i"
  ip -n "$br" link set "v$i" master br0 up
  ip -n "$n" link set lo up
  ip -n "$n" addr add "${addrs[$i]}/16" broadcast 169.254.255.255 dev eth0
  ip -n "$n" link set eth0 up
done

# ---- Screens: one X server each, started outside the namespaces; its
# socket file reaches into them.
for i in "${everyone[@]}"; do
  exec 5> "$work/display$i"
  Xvfb -displayfd 5 -screen 0 "${sizes[$i]}x24" -nolisten tcp -ac -noreset > "$work/xvfb$i.log" 2>&1 &
  xpids+=($!)
  exec 5>&-
done
for i in "${everyone[@]}"; do
  for _ in $(seq 100); do [ -s "$work/display$i" ] && break; sleep 0.05; done
  [ -s "$work/display$i" ] || fail "Xvfb $i did not start"
  displays[$i]=$(head -n1 "$work/display$i")
done
for i in "${everyone[@]}"; do echo "${names[$i]}'s screen: :${displays[$i]}, ${sizes[$i]}"; done

# ---- Players. Ivo, Jun and Kai have played before: their names are stored.
for i in "${everyone[@]}"; do
  mkdir -p "$work/config$i/Peltermesh"
  if [ "$i" -gt 0 ]; then
    printf '[Player%%20Data]\nName=%s\n' "${names[$i]}" > "$work/config$i/Peltermesh/Peltermesh.conf"
  fi
done
cd "$(dirname "$exe")" || fail "no program folder"
for i in "${everyone[@]}"; do
  ip netns exec "${nss[$i]}" env DISPLAY=":${displays[$i]}" XDG_CONFIG_HOME="$work/config$i" \
    QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy "$exe" > "$work/${names[$i]}.log" 2>&1 &
  pids+=($!)
done

# ---- Seeing and touching a player's screen. $1 is always the player's index.
x() { DISPLAY=":${displays[$1]}" "${@:2}"; }

# Viewable top-level windows as "id width height x y", optionally only those
# of one size and/or one title.
windows() { # i [w h] [title]
  local i=$1 w=${2:-} h=${3:-} title=${4:-}
  x "$i" xwininfo -root -children 2>/dev/null | awk '/^ +0x/' | while read -r line; do
    id=${line%% *}
    [[ $line =~ \ ([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+) ]] || continue
    [ -n "$w" ] && { [ "${BASH_REMATCH[1]}" = "$w" ] && [ "${BASH_REMATCH[2]}" = "$h" ] || continue; }
    [ -n "$title" ] && { [[ $line == *"\"$title\""* ]] || continue; }
    x "$i" xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable' || continue
    echo "$id ${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}"
  done
}
wait_window() { # i w h seconds [title] -> "x y w h"
  local end=$((SECONDS + $4)) line
  while [ $SECONDS -lt "$end" ]; do
    line=$(windows "$1" "$2" "$3" "${5:-}" | head -n1)
    [ -n "$line" ] && { awk '{print $4, $5, $2, $3}' <<<"$line"; return 0; }
    kill -0 "${pids[$1]}" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# The question and message boxes: titled with the program's name, and not a panel.
wait_box() { # i seconds -> "id w h x y"
  local end=$((SECONDS + $2)) line
  while :; do
    line=$(windows "$1" "" "" Peltermesh | awk '!($2 == 150 && $3 == 250)' | head -n1)
    [ -n "$line" ] && { echo "$line"; return 0; }
    [ $SECONDS -ge "$end" ] && return 1
    sleep 0.1
  done
}
click() { x "$1" xdotool mousemove "$2" "$3" click 1; sleep 0.2; }
dblclick() { x "$1" xdotool mousemove "$2" "$3" click --repeat 2 --delay 80 1; sleep 0.2; }
typein() { x "$1" xdotool type --delay 30 "$2"; sleep 0.1; }
key() { x "$1" xdotool key "$2"; sleep 0.2; }
# The pointer out of the way, in the screen's far corner: no hover look and
# no tooltip over what a check reads.
park() { x "$1" xdotool mousemove $((${sizes[$1]%x*} - 1)) $((${sizes[$1]#*x} - 1)); }

# Screenshots: the whole screen for the record, crops for the checks.
step=0
screen() { # i label -> sets f to the path of a whole-screen picture
  step=$((step + 1))
  f=$(printf '%s/%02d-%s-%s.png' "$shots" "$step" "${names[$1]}" "$2")
  x "$1" import -window root "$f" 2>/dev/null || fail "cannot read screen ${displays[$1]}"
}
# Takes the player's screen again and again (one picture kept) until the
# check, which reads $f, holds or the seconds pass.
until_seen() { # i label seconds check...
  local i=$1 label=$2 end=$((SECONDS + $3))
  shift 3
  step=$((step + 1))
  f=$(printf '%s/%02d-%s-%s.png' "$shots" "$step" "${names[$i]}" "$label")
  while :; do
    x "$i" import -window root "$f" 2>/dev/null || fail "cannot read screen ${displays[$i]}"
    "$@" && return 0
    [ $SECONDS -ge "$end" ] && return 1
    sleep 0.25
  done
}
# Checks for until_seen.
region_changed() { # reference x y w h: the region of $f differs from the reference
  crop "$f" "$2" "$3" "$4" "$5" "$work/region.png"
  d=$(differ "$1" "$work/region.png")
  [ "$d" -gt 20 ]
}
# The lobby shows, with that many rows of names in view. Where the lobby
# has "Start game", the browser has its white list.
lobby_lists() { # i rows
  crop "$f" $((px[$1] + 10)) $((py[$1] + 154)) 10 4 "$work/start.png"
  [ "$(dark_pixels "$work/start.png")" -eq 40 ] || return 1
  rows=$(list_rows "$f" $((px[$1] + 5)) $((py[$1] + 25)) 140 30)
  [ "$rows" -eq "$2" ]
}
crop() { # picture x y w h out
  convert "$1" -crop "$4x$5+$2+$3" +repage "$6"
}
differ() { # a b -> number of differing pixels
  compare -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'
}
# Rows of a crop holding text: marks on a white ground (dark text, or a
# selected entry's band), in runs.
text_rows() { # crop -> number of runs of rows that hold dark pixels
  convert "$1" -colorspace gray -threshold 85% -negate -scale "1x$(identify -format %h "$1")!" \
    -depth 8 txt:- | awk -F'[(,]' 'NR > 1 {v = $3 + 0; dark = (v > 0); if (dark && !was) runs++; was = dark}
                                   END {print runs + 0}'
}
dark_pixels() { # crop -> count of pixels that are not near white
  convert "$1" -colorspace gray -threshold 85% -format '%[fx:int(w*h*(1-mean)+0.5)]' info:
}
black_pixels() { # crop -> count of near-black pixels: a listed game's words, not the grey "No game found"
  convert "$1" -colorspace gray -threshold 25% -format '%[fx:int(w*h*(1-mean)+0.5)]' info:
}

# Panel places on each screen, found by size once they show.
declare -a px py
panel() { # i seconds -> sets px[i], py[i]
  local pos
  pos=$(wait_window "$1" 150 250 "$2") || return 1
  read -r "px[$1]" "py[$1]" _ <<<"$pos"
}

# ---- Set-up panels.
for i in "${everyone[@]}"; do
  panel "$i" 20 || fail "${names[$i]}'s set-up panel did not open"
done
echo "set-up panels at ${px[0]},${py[0]} / ${px[1]},${py[1]} / ${px[2]},${py[2]} / ${px[3]},${py[3]}"
sleep 0.5
for i in "${everyone[@]}"; do
  screen "$i" setup
  crop "$f" $((px[i] + 42)) $((py[i] + 213)) 69 32 "$work/okbutton$i.png"
  crop "$f" $((px[i] + 64)) $((py[i] + 25)) 82 20 "$work/name$i.png"
done

# Hana's store is empty: she types her name.
click 0 $((px[0] + 105)) $((py[0] + 35))                     # the name box
typein 0 "${names[0]}"
screen 0 named
crop "$f" $((px[0] + 64)) $((py[0] + 25)) 82 20 "$work/name-typed.png"
d=$(differ "$work/name0.png" "$work/name-typed.png")
echo "Hana typed her name: the name box changed in $d pixels"
[ "$d" -gt 20 ] || fail "Hana's name did not show in the name box"
# OK was greyed while the name was empty; with a name it is not.
crop "$f" $((px[0] + 42)) $((py[0] + 213)) 69 32 "$work/okbutton0-named.png"
d=$(differ "$work/okbutton0.png" "$work/okbutton0-named.png")
echo "the OK button changed in $d pixels with the name typed"
[ "$d" -gt 20 ] || fail "OK does not look pressable with a name typed"

# ---- Server dialog: empty for Hana and Ivo (search), Hana's address for Jun.
to_browser() { # i address
  local i=$1 pos dx dy dh
  # Ivo and Jun press OK as their first click: the panel's activation that
  # follows must not close the browser the click made.
  click "$i" $((px[i] + 76)) $((py[i] + 229))                # OK
  # Found by its title: its height follows the explanation's lines, and the
  # address box stays 29 pixels above its bottom edge.
  pos=$(wait_window "$i" "" "" 10 "Peltermesh - Specify a server") ||
    fail "${names[$i]}'s server dialog did not open"
  read -r dx dy _ dh <<<"$pos"
  if [ -n "$2" ]; then
    click "$i" $((dx + 8 + 100)) $((dy + dh - 29 + 9))       # the address box
    typein "$i" "$2"
  fi
  screen "$i" dialog
  click "$i" $((dx + 224 + 34)) $((dy + 16 + 16))            # OK
  local end=$((SECONDS + 15))
  while [ $SECONDS -lt "$end" ]; do
    windows "$i" "" "" "Peltermesh - Specify a server" | grep -q . || break
    sleep 0.1
  done
  windows "$i" "" "" "Peltermesh - Specify a server" | grep -q . && fail "${names[$i]}'s search did not end in the browser"
  panel "$i" 5 || fail "${names[$i]}'s browser did not show"
  sleep 0.3
}
list_rows() { # picture x y w h -> text rows of a list's inside (no frame, no scroll bar)
  crop "$1" $(($2 + 3)) $(($3 + 2)) $(($4 - 22)) $(($5 - 4)) "$work/list.png"
  text_rows "$work/list.png"
}

to_browser 0 ""
screen 0 browser
echo "Hana's browser lists $(list_rows "$f" $((px[0] + 5)) $((py[0] + 40)) 140 134) game(s)"
click 0 $((px[0] + 76 + 34)) $((py[0] + 179 + 16))          # "Start new"
until_seen 0 lobby-alone 10 lobby_lists 0 1 ||
  fail "Hana's lobby did not show her alone"

for i in 1 2; do
  [ "$i" -eq 1 ] && to_browser 1 "" || to_browser 2 "${addrs[0]}"
  screen "$i" browser
  rows=$(list_rows "$f" $((px[i] + 5)) $((py[i] + 40)) 140 134)
  echo "${names[$i]} searched $([ "$i" -eq 1 ] && echo "the local network" || echo "${addrs[0]}"): $rows game(s) listed"
  [ "$rows" -eq 1 ] || fail "${names[$i]} should see exactly Hana's game, saw $rows lines"
  click "$i" $((px[i] + 5 + 34)) $((py[i] + 179 + 16))       # "Join game"
  until_seen "$i" joined 10 lobby_lists "$i" 2 ||
    fail "${names[$i]} did not get into the lobby"
done

# ---- The lobby on every screen lists three players. The list shows two
# rows; with a third entry the wheel scrolls it by exactly one row (a fourth
# would scroll it by two, a second alone not at all).
row_shift() { # before after x y w h -> the rows of pixels the view moved up, or 0
  local k
  for k in $(seq 6 $(($6 - 4))); do
    crop "$1" "$3" $(($4 + k)) "$5" $(($6 - k)) "$work/shift-a.png"
    crop "$2" "$3" "$4" "$5" $(($6 - k)) "$work/shift-b.png"
    [ "$(differ "$work/shift-a.png" "$work/shift-b.png")" -eq 0 ] && { echo "$k"; return; }
  done
  echo 0
}
players_scroll() { # i label -> sets rows, shift: the list before and after a wheel step down
  local before
  # The pointer rests on the list first, so a hover look is in both pictures.
  x "$1" xdotool mousemove $((px[$1] + 60)) $((py[$1] + 40))
  sleep 0.2
  screen "$1" "$2"; before=$f
  rows=$(list_rows "$f" $((px[$1] + 5)) $((py[$1] + 25)) 140 30)
  crop "$f" $((px[$1] + 5)) $((py[$1] + 25)) 140 30 "$work/players.png"
  x "$1" xdotool click 5
  # A list that cannot scroll never changes: that wait runs out.
  until_seen "$1" "$2-scrolled" 2 region_changed "$work/players.png" $((px[$1] + 5)) $((py[$1] + 25)) 140 30
  shift=$(row_shift "$before" "$f" $((px[$1] + 8)) $((py[$1] + 27)) 112 26)
  x "$1" xdotool click 4
  sleep 0.2
}
for i in 0 1 2; do
  players_scroll "$i" lobby
  echo "${names[$i]}'s lobby: $rows name rows in view; the wheel moved the list by $shift pixels"
  [ "$rows" -eq 2 ] && [ "$shift" -ge 10 ] && [ "$shift" -le 18 ] ||
    fail "${names[$i]}'s player list does not hold three players"
done

# ---- Chat: Jun's line shows on Hana's and Ivo's screens.
for i in 0 1; do
  screen "$i" chat-before
  crop "$f" $((px[i] + 5)) $((py[i] + 186)) 140 37 "$work/chat$i-before.png"
done
click 2 $((px[2] + 50)) $((py[2] + 235))                     # the chat input
typein 2 "hi all"
key 2 Return
for i in 0 1; do
  until_seen "$i" chat-after 5 region_changed "$work/chat$i-before.png" $((px[i] + 5)) $((py[i] + 186)) 140 37 ||
    fail "Jun's chat line did not reach ${names[$i]}"
  echo "${names[$i]}'s chat box changed in $d pixels after Jun's line"
done
screen 2 chat-sent

# ---- Hana steps the interval up; the others' interval labels follow.
for i in 1 2; do
  screen "$i" label-before
  crop "$f" $((px[i] + 20)) $((py[i] + 60)) 109 17 "$work/label$i-before.png"
done
click 0 $((px[0] + 123 + 11)) $((py[0] + 57 + 11))           # interval up
screen 0 label-host
for i in 1 2; do
  until_seen "$i" label-after 5 region_changed "$work/label$i-before.png" $((px[i] + 20)) $((py[i] + 60)) 109 17 ||
    fail "Hana's interval did not reach ${names[$i]}"
  echo "${names[$i]}'s interval label changed in $d pixels after Hana's step"
done

# ---- Hana kicks the player on the list's second row: Ivo, who joined first.
dblclick 0 $((px[0] + 50)) $((py[0] + 25 + 21))
read -r bid _ _ bx by < <(wait_box 0 5) || fail "no question came before the kick"
screen 0 kick-question
echo "Hana is asked before the kick (box $bid at $bx,$by)"
x 0 xdotool mousemove $((bx + 10)) $((by + 10))
key 0 Return                                                 # Yes, the default answer
for _ in $(seq 20); do wait_box 0 0 >/dev/null || break; sleep 0.1; done
wait_box 0 0 >/dev/null && fail "the question stayed open"
read -r bid _ _ bx by < <(wait_box 1 10) || fail "Ivo was not told he was kicked"
screen 1 kicked
echo "Ivo got a box (window $bid at $bx,$by)"
wait_box 2 1 >/dev/null && fail "Jun got a box too"
x 1 xdotool mousemove $((bx + 10)) $((by + 10))
key 1 Return
for _ in $(seq 20); do wait_box 1 0 >/dev/null || break; sleep 0.1; done
wait_box 1 0 >/dev/null && fail "Ivo's box did not close"
panel 1 5 || fail "Ivo has no panel after the kick"
until_seen 1 setup-again 3 eval '! region_changed "$work/okbutton1.png" $((px[1] + 42)) $((py[1] + 213)) 69 32' ||
  fail "Ivo is not on the set-up panel"
echo "Ivo is back on the set-up panel: its OK button is as it was at the start"
for i in 0 2; do
  players_scroll "$i" after-kick
  echo "${names[$i]}'s lobby after the kick: $rows name rows in view; the wheel moved the list by $shift pixels"
  [ "$rows" -eq 2 ] && [ "$shift" -eq 0 ] || fail "${names[$i]}'s lobby should list two players after the kick"
done

# ---- Ivo looks for games again, sees Hana's and joins it once more.
to_browser 1 ""
screen 1 browser-again
rows=$(list_rows "$f" $((px[1] + 5)) $((py[1] + 40)) 140 134)
echo "Ivo's new search lists $rows game(s)"
[ "$rows" -eq 1 ] || fail "Ivo should see Hana's game before it starts"
click 1 $((px[1] + 5 + 34)) $((py[1] + 179 + 16))            # "Join game"
until_seen 1 joined-again 10 lobby_lists 1 2 || fail "Ivo did not get back into the lobby"
players_scroll 1 lobby-again
echo "Ivo's lobby: $rows name rows in view; the wheel moved the list by $shift pixels"
[ "$rows" -eq 2 ] && [ "$shift" -ge 10 ] && [ "$shift" -le 18 ] || fail "Ivo's lobby should list three players again"

# ---- A quick match: Hana steps the interval to "Always?" (an energy step
# every 100 ms, a full meter within nine seconds), the difficulty to "Easy"
# (the sniper fires 1.6 s after it shows: time for a click through the open
# door on a loaded machine) and the score limit to 70 (two kills end it).
setting_label() { # i k out: the label of the k-th stepper (interval, difficulty, time limit, score limit)
  crop "$f" $((px[$1] + 20)) $((py[$1] + 60 + 24 * $2)) 109 17 "$3"
}
screen 0 settings-before
for k in 0 1 3; do setting_label 0 "$k" "$work/setting$k-before.png"; done
for _ in 1 2; do click 0 $((px[0] + 123 + 11)) $((py[0] + 57 + 11)); done   # interval up: Common, Often, Always?
for _ in 1 2; do click 0 $((px[0] + 5 + 11)) $((py[0] + 81 + 11)); done     # difficulty down: Medium, Cool, Easy
click 0 $((px[0] + 123 + 11)) $((py[0] + 129 + 11))                        # score limit up: none, 70
x 0 xdotool mousemove 0 0                                    # no hover look on an arrow
sleep 0.3
screen 0 settings-host
for k in 0 1 3; do
  setting_label 0 "$k" "$work/setting.png"
  [ "$(differ "$work/setting$k-before.png" "$work/setting.png")" -gt 20 ] || fail "Hana's setting $k did not change"
done
for k in 0 1 2 3; do setting_label 0 "$k" "$work/setting$k-host.png"; done
labels_as_host() { # i: the four labels show what Hana's show, pixel for pixel
  local k
  for k in 0 1 2 3; do
    setting_label "$1" "$k" "$work/setting.png"
    [ "$(differ "$work/setting$k-host.png" "$work/setting.png")" -eq 0 ] || return 1
  done
}
for i in 1 2; do
  until_seen "$i" settings-follow 5 labels_as_host "$i" || fail "${names[$i]}'s settings do not show Hana's"
done
echo "Ivo's and Jun's four setting labels show exactly what Hana's show"

# ---- Kai looks for games and sees Hana's; she starts the match, and his
# refreshed list no longer has it.
to_browser 3 ""
screen 3 browser
rows=$(list_rows "$f" $((px[3] + 5)) $((py[3] + 40)) 140 134)
echo "Kai's search lists $rows game(s)"
[ "$rows" -eq 1 ] || fail "Kai should see Hana's game before it starts"
click 0 $((px[0] + 5 + 34)) $((py[0] + 152 + 16))            # "Start game"
click 3 $((px[3] + 5 + 34)) $((py[3] + 213 + 16))            # "Refresh"
refreshed=$SECONDS

# ---- The match panels take the lobbies' places: three rows.
players=(0 1 2)
declare -a gx gy
for i in "${players[@]}"; do
  pos=$(wait_window "$i" 150 $((112 + 23 * 3)) 10) || fail "${names[$i]}'s match panel did not show"
  read -r "gx[$i]" "gy[$i]" _ <<<"$pos"
  park "$i"
done
echo "match panels at ${gx[0]},${gy[0]} / ${gx[1]},${gy[1]} / ${gx[2]},${gy[2]}"

# A search takes a second; the list is empty while it runs, so look after.
[ $SECONDS -lt $((refreshed + 3)) ] && sleep $((refreshed + 3 - SECONDS))
screen 3 browser-after-start
crop "$f" $((px[3] + 8)) $((py[3] + 42)) 118 130 "$work/sessions-after.png"
dark=$(black_pixels "$work/sessions-after.png")
echo "after the start Kai's refreshed list has $dark black pixels"
[ "$dark" -eq 0 ] || fail "a started game is still listed"

# A row's parts in the picture $f: the attack button, and the insides of
# the score and the name labels (frames left out) in black and white, which
# leaves the letters alone.
attack_crop() { crop "$f" $((gx[$1] + 5)) $((gy[$1] + 25 + 23 * $2)) 21 21 "$3"; }   # i row out
label_text() { # i x row width out
  crop "$f" $((gx[$1] + $2 + 1)) $((gy[$1] + 27 + 23 * $3)) "$4" 17 "$5"
  convert "$5" -colorspace gray -threshold 50% "$5"
}
score_crop() { label_text "$1" 30 "$2" 33 "$3"; }           # i row out
name_crop() { label_text "$1" 68 "$2" 75 "$3"; }            # i row out
# The score's two digits either side of the label's middle (the digits are
# all equally wide, so two-digit scores keep them in place): x.t.png, x.u.png.
digits() {
  convert "$1" -crop 16x17+0+0 +repage "${1%.png}.t.png"
  convert "$1" -crop 17x17+16+0 +repage "${1%.png}.u.png"
}
lit_pixels() { convert "$1" -colorspace gray -threshold 25% -format '%[fx:int(w*h*mean+0.5)]' info:; }
red_pixels() { convert "$1" -fx 'r > 0.7 && g < 0.45' -format '%[fx:int(w*h*mean+0.5)]' info:; }
# Two black-and-white crops of the same text: a pixel or two may flip where
# the ground under a label differs.
same() { [ "$(differ "$1" "$2")" -le 2 ]; }
attack_ready() { # i row: the button's cross hairs are red
  attack_crop "$1" "$2" "$work/button.png"
  [ "$(red_pixels "$work/button.png")" -gt 10 ]
}

# ---- Whose row is whose: on each panel the player's own row has no attack
# button, and a name looks the same on every screen.
declare -A rowof
sleep 0.5
for i in "${players[@]}"; do
  screen "$i" match-start
  cp "$f" "$work/start-$i.png"
  own=""
  for r in 0 1 2; do
    attack_crop "$i" "$r" "$work/button.png"
    lit=$(lit_pixels "$work/button.png")
    [ "$lit" -le 5 ] && own="$own$r"
    [ "$lit" -le 5 ] || [ "$lit" -ge 40 ] || fail "${names[$i]}'s row $r: an attack button or not? ($lit lit pixels)"
  done
  [ ${#own} -eq 1 ] || fail "${names[$i]}'s panel should have one row without an attack button, has '$own'"
  rowof[$i,$i]=$own
  name_crop "$i" "$own" "$work/name-of-$i.png"
done
for i in "${players[@]}"; do
  f="$work/start-$i.png"
  for p in "${players[@]}"; do
    [ "$p" -eq "$i" ] && continue
    found=""
    for r in 0 1 2; do
      name_crop "$i" "$r" "$work/name.png"
      same "$work/name.png" "$work/name-of-$p.png" && found="$found$r"
    done
    [ ${#found} -eq 1 ] && [ "$found" != "${rowof[$i,$i]}" ] ||
      fail "${names[$i]}'s panel should show ${names[$p]}'s name on one other row, rows '$found'"
    rowof[$i,$p]=$found
  done
  echo "${names[$i]}'s panel: rows Hana ${rowof[$i,0]}, Ivo ${rowof[$i,1]}, Jun ${rowof[$i,2]}"
done

# Every score on every panel reads the same at the start (50).
f="$work/start-0.png"
score_crop 0 0 "$work/s50.png"
digits "$work/s50.png"
for i in "${players[@]}"; do
  f="$work/start-$i.png"
  for r in 0 1 2; do
    score_crop "$i" "$r" "$work/score.png"
    same "$work/score.png" "$work/s50.png" || fail "${names[$i]}'s row $r does not start with the others' score"
  done
done
echo "all nine scores read the same at the start"

# The scores of the three players as $f shows them on screen i:
# $work/sc-i-p.png with its digits.
read_scores() { # i
  local p
  for p in "${players[@]}"; do
    score_crop "$1" "${rowof[$1,$p]}" "$work/sc-$1-$p.png"
    digits "$work/sc-$1-$p.png"
  done
}
keep_scores() { # tag: a copy of every screen's last read scores
  local i p
  for i in "${players[@]}"; do
    for p in "${players[@]}"; do
      for e in png t.png u.png; do cp "$work/sc-$i-$p.$e" "$work/$1-$i-$p.$e"; done
    done
  done
}
# A player's score reads the same on all three screens.
agreed() { # p
  same "$work/sc-0-$1.png" "$work/sc-1-$1.png" && same "$work/sc-0-$1.png" "$work/sc-2-$1.png"
}
sniper_gone() { # i seconds: no 104 x 104 window left on screen i
  local end=$((SECONDS + $2))
  while windows "$1" 104 104 | grep -q .; do
    [ $SECONDS -ge "$end" ] && return 1
    sleep 0.2
  done
}
# One draw k in 1..1001 puts both windows within a pixel of k per mille of
# their screens' free ranges (screen size less the window's 104 pixels).
same_share() { # attacker-place attacker-screen victim-place victim-screen -> k
  awk -v a="$1" -v A="$2" -v b="$3" -v B="$4" 'BEGIN {
    for (k = 1; k <= 1001; k++) {
      ea = (A - 104) * k / 1000 - a; eb = (B - 104) * k / 1000 - b
      if (ea >= -1 && ea <= 1 && eb >= -1 && eb <= 1) { print k; exit 0 }
    }
    exit 1 }'
}
usec() { echo "${EPOCHREALTIME/./}"; }

# ---- One attack: once the attacker's meter is full, a press on the victim's
# row; the sniper shows on the victim's screen and the attacker's view on
# the attacker's, at the same share of each screen; the victim shoots the
# sniper through the open door, or lets it fire.
attack() { # attacker victim hit|fire label
  local a=$1 v=$2 row=${rowof[$1,$2]} vs as t0 xv yv xa ya kx ky
  until_seen "$a" "$4-ready" 20 attack_ready "$a" "$row" ||
    fail "${names[$a]}'s attack button for ${names[$v]} never became usable"
  x "$a" xdotool mousemove $((gx[a] + 5 + 10)) $((gy[a] + 25 + 23 * row + 10)) click 1
  park "$a"
  for _ in $(seq 50); do
    vs=$(windows "$v" 104 104 | head -n1)
    [ -n "$vs" ] && break
    sleep 0.05
  done
  t0=$(usec)
  [ -n "$vs" ] || fail "no sniper showed on ${names[$v]}'s screen"
  as=$(windows "$a" 104 104 | head -n1)
  [ -n "$as" ] || fail "no attacker's view showed on ${names[$a]}'s screen"
  read -r _ _ _ xv yv <<<"$vs"
  read -r _ _ _ xa ya <<<"$as"
  if [ "$3" = hit ]; then
    # The door is open after 550 ms; the sniper fires at 1600.
    sleep "$(awk -v w=$((700000 - ($(usec) - t0))) 'BEGIN { print (w > 0 ? w : 0) / 1e6 }')"
    x "$v" xdotool mousemove $((xv + 52)) $((yv + 50)) click 1
    park "$v"
    sleep 0.3
  else
    sleep 2
  fi
  screen "$v" "$4-sniper"
  screen "$a" "$4-view"
  kx=$(same_share "$xa" "${sizes[a]%x*}" "$xv" "${sizes[v]%x*}") &&
    ky=$(same_share "$ya" "${sizes[a]#*x}" "$yv" "${sizes[v]#*x}") ||
    fail "${names[$a]}'s view at $xa,$ya on ${sizes[a]} and ${names[$v]}'s sniper at $xv,$yv on ${sizes[v]} are not at the same share of their screens"
  echo "${names[$a]} attacks ${names[$v]}: the sniper at $xv,$yv on ${sizes[v]}, the view at $xa,$ya on ${sizes[a]}: both at about $kx, $ky per mille"
  sniper_gone "$v" 8 || fail "${names[$v]}'s sniper did not go"
  sniper_gone "$a" 8 || fail "${names[$a]}'s view did not go"
}
scores_on_all() { # label seconds check: the check holds on every screen
  local i
  for i in "${players[@]}"; do
    until_seen "$i" "$1" "$2" "$3" "$i" || fail "${names[$i]}'s panel: $4"
  done
}

# Jun attacks Ivo, who hits the sniper: Ivo 51, Jun 49, Hana 50.
after_hit() { # i
  read_scores "$1"
  local s="$work/sc-$1"
  same "$s-0.png" "$work/s50.png" &&
    same "$s-1.t.png" "$work/s50.t.png" && ! same "$s-1.u.png" "$work/s50.u.png" &&
    ! same "$s-2.t.png" "$work/s50.t.png" && ! same "$s-2.u.png" "$work/s50.u.png"
}
attack 2 1 hit jun-attacks
scores_on_all after-hit 5 after_hit "Ivo's score should be up by one, Jun's down by one, Hana's the same"
agreed 1 && agreed 2 || fail "Ivo's and Jun's scores do not read the same on every screen"
same "$work/sc-0-1.u.png" "$work/sc-0-2.u.png" && fail "Ivo's and Jun's last digits should differ (51, 49)"
keep_scores hit
echo "every screen: Ivo's last digit moved, Jun's both (49), Hana's score as it was"

# Hana attacks Jun, who lets the sniper fire: Hana 60, Jun 39.
after_kill() { # i
  read_scores "$1"
  local s="$work/sc-$1" k="$work/hit-$1"
  same "$s-1.png" "$k-1.png" &&
    same "$s-0.u.png" "$work/s50.u.png" && ! same "$s-0.t.png" "$work/s50.t.png" &&
    ! same "$s-0.t.png" "$k-2.t.png" &&
    same "$s-2.u.png" "$k-2.u.png" && ! same "$s-2.t.png" "$k-2.t.png" && ! same "$s-2.t.png" "$work/s50.t.png" &&
    ! same "$s-2.t.png" "$s-0.t.png"
}
attack 0 2 fire hana-attacks-jun
scores_on_all after-kill 5 after_kill "Hana's score should be up by ten, Jun's down by ten, Ivo's the same"
agreed 0 && agreed 2 || fail "Hana's and Jun's scores do not read the same on every screen"
keep_scores kill
echo "every screen: Hana's and Jun's first digits moved (60, 39), Ivo's score as it was"

# Hana's meter fills again; her sniper shoots Ivo: Hana reaches 70 and the
# match ends everywhere. Ivo's 41 is his 51's last digit after Jun's 49's
# first; Hana, the only winner, is in bold, and nobody can attack any more.
for i in "${players[@]}"; do
  f="$work/start-$i.png"
  for p in "${players[@]}"; do name_crop "$i" "${rowof[$i,$p]}" "$work/name-$i-$p.png"; done
done

# ---- Jun's program is killed while Hana's meter is full (the energy clock
# has stopped): the panels left drop his row, Ivo's row moves up, and the
# roster refresh leaves Hana's attack button for Ivo lit.
until_seen 0 hana-full 20 attack_ready 0 "${rowof[0,1]}" ||
  fail "Hana's attack button for Ivo never became usable after her attack on Jun"
{ kill -9 "${pids[2]}" && wait "${pids[2]}"; } 2>/dev/null
players=(0 1)
for i in "${players[@]}"; do
  wait_window "$i" 150 $((112 + 23 * 2)) 10 >/dev/null || fail "${names[$i]}'s panel did not drop Jun's row"
  park "$i"
done
sleep 0.5
for i in "${players[@]}"; do
  screen "$i" jun-gone
  for p in "${players[@]}"; do
    found=""
    for r in 0 1; do
      name_crop "$i" "$r" "$work/name.png"
      same "$work/name.png" "$work/name-$i-$p.png" && found="$found$r"
    done
    [ ${#found} -eq 1 ] || fail "${names[$i]}'s panel should show ${names[$p]} on one row once Jun is gone, rows '$found'"
    rowof[$i,$p]=$found
  done
  echo "${names[$i]}'s panel once Jun is gone: rows Hana ${rowof[$i,0]}, Ivo ${rowof[$i,1]}"
done
screen 0 hana-button-after-jun
attack_ready 0 "${rowof[0,1]}" || fail "Hana's full meter no longer lights her button for Ivo once Jun is gone"

match_over() { # i
  local r p s="$work/sc-$1" k="$work/kill-$1" h="$work/hit-$1"
  for r in 0 1; do
    attack_crop "$1" "$r" "$work/button.png"
    [ "$(lit_pixels "$work/button.png")" -le 5 ] || return 1
  done
  for p in "${players[@]}"; do
    name_crop "$1" "${rowof[$1,$p]}" "$work/name.png"
    if [ "$p" -eq 0 ]; then same "$work/name.png" "$work/name-$1-0.png" && return 1
    else same "$work/name.png" "$work/name-$1-$p.png" || return 1; fi
  done
  read_scores "$1"
  ! same "$s-0.png" "$k-0.png" &&
    same "$s-1.t.png" "$h-2.t.png" && same "$s-1.u.png" "$h-1.u.png"
}
attack 0 1 fire hana-attacks-ivo
scores_on_all match-over 6 match_over "the match should be over: no attack buttons, Hana bold, Ivo at 41"
echo "both screens left: the attack buttons are gone, Hana's row is bold, Ivo's score reads 41"

# The record of this passing run, for people to look at.
rm -rf /tmp/e2e-shots && cp -r "$shots" /tmp/e2e-shots && echo "screenshots in /tmp/e2e-shots"
echo "1 passed, 0 failed"
