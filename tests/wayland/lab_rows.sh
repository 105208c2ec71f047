#!/usr/bin/env bash
# The rows of one compositor, run inside its lab session (lab_session.sh):
# the sniper window through labprobe, then Pelterbox's own panels.
#
#   lab_rows.sh COMPOSITOR OUTDIR LABPROBE PELTERBOX
set -uo pipefail
comp=$1 out=$2 probe=$3 game=$4
mkdir -p "$out"
row() { echo "row $1: $2 ${3:-}"; }

QT_QPA_PLATFORM=xcb "$probe" "$out" "$comp" 2>"$out/probe-$comp.log"

# With PipeWire and no sound sink at all, opening the sound device never
# returns: the game must start and play all the same (silent).
pw-cli destroy lab_null >/dev/null 2>&1 || true

# Pelterbox as a player starts it: from its folder, in its default mode
# (Xwayland when there is one), its preferences panel stored at (300, 200).
conf="$XDG_CONFIG_HOME/Peltermesh"
mkdir -p "$conf"
printf '[Player%%20Data]\nWindow%%20Left%%20Pelterbox=4500\nWindow%%20Top%%20Pelterbox=3000\nMinimize%%20Warning=no\n' \
  >"$conf/Peltermesh.conf"
[ -n "${PM_LAB_GAME_TOKEN:-}" ] && printf 'Screen%%20Cast%%20Token%%20Pelterbox=%s\n' "$PM_LAB_GAME_TOKEN" >>"$conf/Peltermesh.conf"
cd "$(dirname "$game")"
"$game" >"$out/pelterbox-$comp.log" 2>&1 &
gpid=$!
trap 'kill $gpid 2>/dev/null' EXIT

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
wait_window() { # name, seconds
  local w=""
  for ((i = 0; i < $2 * 10; i++)); do w=$(visible "$1"); [ -n "$w" ] && break; sleep 0.1; done
  echo "$w"
}
geometry() { # id -> "x y w h"
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
floating() { # name: what the compositor itself says, where it can be asked
  case "$comp" in
    sway) swaymsg -t get_tree | tr -d ' \n' | grep -o '"floating_nodes":\[{.*' | grep -q "\"name\":\"$1\"" && echo floating || echo tiled ;;
    *) echo "not tiling" ;;
  esac
}

start_ms=$(date +%s%3N)
w=$(wait_window '^Pelterbox$' 15)
if [ -z "$w" ]; then
  row "panels: start" FAIL "no Pelterbox window within 15 s"
  exit 0
fi
sound=$(grep -c -E 'Sound is off|sound cues found|Silent sound cues' "$out/pelterbox-$comp.log")
row "panels: start" PASS "window after $(( $(date +%s%3N) - start_ms )) ms, PipeWire without a sink, sound opening $([ "$sound" = 0 ] && echo "still pending" || echo ended)"
sleep 0.5
g=$(geometry "$w")
[ "$g" = "300 200 150 250" ] && r=PASS || r=FAIL
row "preferences panel at its place and size" $r "geometry $g, $(floating Pelterbox)"

# Start game, then the match panel in the same place.
xdotool mousemove $((300 + 76)) $((200 + 229)) click 1
sleep 1
m=$(wait_window '^Pelterbox$' 5)
g=$(geometry "$m")
[ "$g" = "300 200 150 73" ] && r=PASS || r=FAIL
row "match panel at its place and size" $r "geometry $g, $(floating Pelterbox)"
[ "$comp" = sway ] && swaymsg -t get_tree >"$out/sway-tree.json"
if [ "$comp" = sway ]; then
  # sway has no keep-above: its floating windows stay above the tiled ones.
  [ "$(floating Pelterbox)" = floating ] && r=PASS || r=FAIL
  row "match panel on top" $r "floating, above the tiled windows"
else
  xprop -id "$m" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE && r=PASS || r=FAIL
  row "match panel on top" $r "$(xprop -id "$m" _NET_WM_STATE | sed 's/.*= //')"
fi

# Dragged by its caption strip.
xdotool mousemove 340 212 mousedown 1
for s in 1 2 3 4 5; do xdotool mousemove $((340 + 20 * s)) $((212 + 10 * s)); sleep 0.1; done
sleep 0.3
xdotool mouseup 1
sleep 0.3
g=$(geometry "$m")
[ "$g" = "400 250 150 73" ] && r=PASS || r=FAIL
row "match panel dragged" $r "geometry $g"

# Minimize pauses; restoring, or the same button where nothing minimizes,
# resumes.
name() { xprop -id "$m" WM_NAME | sed 's/.*= //; s/"//g'; }
xdotool mousemove $((400 + 105)) $((250 + 13)) click 1
sleep 1
paused=$(name)
state=$(xprop -id "$m" WM_STATE | sed -n 's/.*window state: //p')
caption_note="state $state"
if [ "$state" = "Iconic" ]; then
  xdotool windowactivate "$m" 2>/dev/null || xdotool windowmap "$m"
  how="restored"
else
  xdotool mousemove $((400 + 105)) $((250 + 13)) click 1
  how="same button"
fi
sleep 1
resumed=$(name)
[ "$paused" = "Pelterbox - Paused" ] && [ "$resumed" = "Pelterbox" ] && r=PASS || r=FAIL
row "minimize pauses, resume" $r "paused '$paused' ($caption_note), after $how '$resumed'"
