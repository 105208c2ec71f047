#!/usr/bin/env bash
# Three players play Peltermesh's lobby from outside, each on a host of our
# own (a network namespace on a private bridge, link-local addresses) with a
# screen of its own (one Xvfb each), driven with the mouse and keyboard and
# read back from screenshots only:
#   Hana types her name, leaves the server address empty and starts a game;
#   Ivo finds it by searching the local network, Jun by Hana's address;
#   every lobby lists three players; a chat line of Jun's reaches the others;
#   Hana's interval step shows on the others' labels; Hana kicks Ivo, who is
#   told so and is back on the set-up panel, and both lobbies drop him; Ivo
#   browses and sees the game; Hana starts the match, and Ivo's refreshed
#   list no longer has it.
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
nss=("${tag}a" "${tag}b" "${tag}c")
names=(Hana Ivo Jun)
addrs=(169.254.88.1 169.254.88.2 169.254.88.3)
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
  for i in 0 1 2; do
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
for i in 0 1 2; do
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
for i in 0 1 2; do
  exec 5> "$work/display$i"
  Xvfb -displayfd 5 -screen 0 800x600x24 -nolisten tcp -ac -noreset > "$work/xvfb$i.log" 2>&1 &
  xpids+=($!)
  exec 5>&-
done
for i in 0 1 2; do
  for _ in $(seq 100); do [ -s "$work/display$i" ] && break; sleep 0.05; done
  [ -s "$work/display$i" ] || fail "Xvfb $i did not start"
  displays[$i]=$(head -n1 "$work/display$i")
done
echo "screens: ${names[0]} :${displays[0]}, ${names[1]} :${displays[1]}, ${names[2]} :${displays[2]}"

# ---- Players. Ivo and Jun have played before: their names are stored.
for i in 0 1 2; do
  mkdir -p "$work/config$i/Peltermesh"
  if [ "$i" -gt 0 ]; then
    printf '[Player%%20Data]\nName=%s\n' "${names[$i]}" > "$work/config$i/Peltermesh/Peltermesh.conf"
  fi
done
cd "$(dirname "$exe")" || fail "no program folder"
for i in 0 1 2; do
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

# Panel places on each screen, found by size once they show.
declare -a px py
panel() { # i seconds -> sets px[i], py[i]
  local pos
  pos=$(wait_window "$1" 150 250 "$2") || return 1
  read -r "px[$1]" "py[$1]" _ <<<"$pos"
}

# ---- Set-up panels.
for i in 0 1 2; do
  panel "$i" 20 || fail "${names[$i]}'s set-up panel did not open"
done
echo "set-up panels at ${px[0]},${py[0]} / ${px[1]},${py[1]} / ${px[2]},${py[2]}"
sleep 0.5
for i in 0 1 2; do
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

# ---- Ivo looks for games again and sees Hana's; she starts the match and
# his refreshed list no longer has it.
to_browser 1 ""
screen 1 browser-again
rows=$(list_rows "$f" $((px[1] + 5)) $((py[1] + 40)) 140 134)
echo "Ivo's new search lists $rows game(s)"
[ "$rows" -eq 1 ] || fail "Ivo should see Hana's game before it starts"
click 0 $((px[0] + 5 + 34)) $((py[0] + 152 + 16))            # "Start game"
sleep 0.5
screen 0 started
screen 2 started
click 1 $((px[1] + 5 + 34)) $((py[1] + 213 + 16))            # "Refresh"
# A search takes a second; the list is empty while it runs, so look after.
sleep 2.5
screen 1 browser-after-start
crop "$f" $((px[1] + 8)) $((py[1] + 42)) 118 130 "$work/sessions-after.png"
dark=$(dark_pixels "$work/sessions-after.png")
echo "after the start Ivo's refreshed list has $dark marked pixels"
[ "$dark" -eq 0 ] || fail "a started game is still listed"

# The record of this passing run, for people to look at.
rm -rf /tmp/e2e-shots && cp -r "$shots" /tmp/e2e-shots && echo "screenshots in /tmp/e2e-shots"
echo "1 passed, 0 failed"
