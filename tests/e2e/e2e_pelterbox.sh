#!/usr/bin/env bash
# Plays Pelterbox from outside, as a player would: sets "Interval: Always?"
# and a score limit of 10 on the preferences panel, starts the game, waits
# for a sniper, shoots it through the open door, sees the point on the match
# panel, and leaves through the exit dialog's "Quit".
set -uo pipefail
exe=$1
if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null || ! command -v xwininfo >/dev/null; then
  echo "SKIP: needs an X server (DISPLAY), xdotool and xwininfo"; exit 77
fi
if ! command -v import >/dev/null && ! command -v xwd >/dev/null; then
  echo "SKIP: needs ImageMagick's import or xwd"; exit 77
fi

work=$(mktemp -d /tmp/pm-e2e.XXXXXX)
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- the program said:"; cat "$work/log" 2>/dev/null; exit 1; }

export XDG_CONFIG_HOME="$work/config"
export QT_QPA_PLATFORM=xcb
conf="$XDG_CONFIG_HOME/Peltermesh/Peltermesh.conf"
cd "$(dirname "$exe")"
"$exe" > "$work/log" 2>&1 &
pid=$!

# Mapped windows of this X server as "id width height x y".
windows() {
  xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}' | while read -r id; do
    info=$(xwininfo -id "$id" 2>/dev/null) || continue
    grep -q 'IsViewable' <<<"$info" || continue
    w=$(awk '/Width:/ {print $2}' <<<"$info"); h=$(awk '/Height:/ {print $2}' <<<"$info")
    x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info"); y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
    echo "$id $w $h $x $y"
  done
}
wait_for() { # width height seconds -> "x y"
  local end=$((SECONDS + $3))
  while [ $SECONDS -lt $end ]; do
    line=$(windows | awk -v w="$1" -v h="$2" '$2 == w && $3 == h {print $4, $5; exit}')
    [ -n "$line" ] && { echo "$line"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.15; }
shot() { # x y w h file
  if command -v import >/dev/null; then import -window root -crop "$3x$4+$1+$2" "$5"
  else xwd -root -silent | convert xwd:- -crop "$3x$4+$1+$2" "$5"; fi
}

read -r px py < <(wait_for 150 250 20) || fail "the preferences panel did not open"
echo "preferences panel at $px,$py"
[ "$px,$py" = "565,387" ] || fail "an empty store should centre the panel on a 1280x1024 screen"
sleep 0.5                                  # a player's eyes need longer than that

for _ in 1 2 3; do click $((px + 134)) $((py + 71)); done   # interval up: Medium -> Always?
for _ in 1 2 3 4 5 6; do click $((px + 16)) $((py + 143)); done  # score limit down: 70 -> 10
for _ in 1 2; do click $((px + 16)) $((py + 95)); done          # difficulty down: Medium -> Easy (1.6 s)
click $((px + 76)) $((py + 229))                                # "Start game"

read -r gx gy < <(wait_for 150 73 10) || fail "the match panel did not open"
echo "match panel at $gx,$gy"
grep -q '^Attack%20Frequency%20Pelterbox=6' "$conf" || fail "the interval was not stored"
grep -q '^Score%20Limit%20Pelterbox=10' "$conf" || fail "the score limit was not stored"
grep -q '^Difficulty%20Pelterbox=0' "$conf" || fail "the difficulty was not stored"
shot $((gx + 5)) $((gy + 26)) 35 19 "$work/before-player.png"
shot $((gx + 5)) $((gy + 49)) 35 19 "$work/before-computer.png"

# At "Always?" the first sniper comes 10 to 30 seconds after the start.
read -r sx sy < <(wait_for 104 104 40) || fail "no sniper came"
echo "sniper at $sx,$sy"
sleep 0.5                                  # the body is uncovered after 300 ms, the door open after 550
click $((sx + 52)) $((sy + 50))            # the sniper's body

# The point is booked when the window has gone, 4.55 s after it came.
end=$((SECONDS + 10))
while [ $SECONDS -lt $end ] && windows | awk '$2 == 104 && $3 == 104' | grep -q .; do sleep 0.1; done
# The panel repaints on its next turn of the event loop; a busy machine
# makes that turn late.
end=$((SECONDS + 3))
while :; do
  sleep 0.2
  shot $((gx + 5)) $((gy + 26)) 35 19 "$work/after-player.png"
  shot $((gx + 5)) $((gy + 49)) 35 19 "$work/after-computer.png"
  cmp -s "$work/before-player.png" "$work/after-player.png" || break
  cmp -s "$work/before-computer.png" "$work/after-computer.png" || break
  [ $SECONDS -lt $end ] || break
done
cmp -s "$work/before-player.png" "$work/after-player.png" && fail "the player's score did not change"
cmp -s "$work/before-computer.png" "$work/after-computer.png" || fail "the computer scored instead"

# Move the match panel by its caption, then leave: "Quit" stores its place.
xdotool mousemove $((gx + 60)) $((gy + 12)) mousedown 1
sleep 0.1; xdotool mousemove $((gx + 60 - 200)) $((gy + 12 - 100)); sleep 0.3
xdotool mouseup 1; sleep 0.2
gx=$((gx - 200)); gy=$((gy - 100))
click $((gx + 137)) $((gy + 13))           # exit button
read -r dx dy < <(wait_for 200 186 5) || fail "the exit dialog did not open"
click $((dx + 100)) $((dy + 120))          # "Quit"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Quit did not end the program"
pid=""
grep -q "^Window%20Left%20Pelterbox=$((gx * 15))\$" "$conf" || { cat "$conf"; fail "Quit did not store the match panel's left edge"; }
grep -q "^Window%20Top%20Pelterbox=$((gy * 15))\$" "$conf" || { cat "$conf"; fail "Quit did not store the match panel's top edge"; }
echo "1 passed, 0 failed"
