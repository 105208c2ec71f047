#!/usr/bin/env bash
# One compositor's session, run as an unprivileged user inside the lab's own
# mount and network namespace: a private D-Bus session bus, PipeWire with
# WirePlumber and a null sink, the compositor headless with Xwayland, and the
# desktop portal with the compositor's backend, consent given beforehand by
# configuration. Then the given command runs in that session; everything
# started here ends with it.
#
#   lab_session.sh COMPOSITOR WORKDIR COMMAND...
set -uo pipefail
comp=$1 work=$2
shift 2

export XDG_RUNTIME_DIR="$work/run" HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null; done
  sleep 0.2
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
}
trap cleanup EXIT
log() { echo "lab[$comp]: $*" >&2; }
wait_for() { # seconds, test...
  local n=$(( $1 * 20 )); shift
  for ((i = 0; i < n; i++)); do "$@" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}

dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/bus" --nofork --nopidfile --syslog-only &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
wait_for 5 test -S "$XDG_RUNTIME_DIR/bus" || { log "no session bus"; exit 1; }

pipewire >"$work/pipewire.log" 2>&1 &
pids+=($!)
wait_for 5 test -S "$XDG_RUNTIME_DIR/pipewire-0" || { log "PipeWire did not start"; exit 1; }
wireplumber >"$work/wireplumber.log" 2>&1 &
pids+=($!)
# A machine without a sound card still has somewhere for sound to go.
pw-cli create-node adapter '{ factory.name=support.null-audio-sink media.class=Audio/Sink object.linger=1 node.name=lab_null audio.position=[FL FR] }' >/dev/null 2>&1 || true

case "$comp" in
  sway)
    export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
    export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
    mkdir -p "$XDG_CONFIG_HOME/sway" "$XDG_CONFIG_HOME/xdg-desktop-portal-wlr"
    cat >"$XDG_CONFIG_HOME/sway/config" <<CONF
output HEADLESS-1 mode 1280x1024 position 0 0 bg #203040 solid_color
xwayland enable
default_border none
focus_follows_mouse no
CONF
    # Consent for the screen cast: this output, without a chooser.
    cat >"$XDG_CONFIG_HOME/xdg-desktop-portal-wlr/config" <<CONF
[screencast]
chooser_type=none
output_name=HEADLESS-1
max_fps=30
CONF
    sway -c "$XDG_CONFIG_HOME/sway/config" >"$work/compositor.log" 2>&1 &
    pids+=($!)
    wait_for 10 test -S "$XDG_RUNTIME_DIR/wayland-1" || { log "sway did not start"; exit 1; }
    export WAYLAND_DISPLAY=wayland-1
    export SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -n1)
    ;;
  mutter)
    export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
    # The cast needs no dialog: the restore data is given beforehand
    # (lab_consent.sh), as a user's earlier "Allow" would have left it.
    mutter --headless --wayland --virtual-monitor 1280x1024 >"$work/compositor.log" 2>&1 &
    pids+=($!)
    wait_for 15 test -S "$XDG_RUNTIME_DIR/wayland-0" || { log "mutter did not start"; exit 1; }
    export WAYLAND_DISPLAY=wayland-0
    ;;
  kwin)
    export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland KDE_FULL_SESSION=true
    # kwin_wayland carries file capabilities, which an unprivileged user
    # cannot take on here: a plain copy runs.
    cp /usr/bin/kwin_wayland "$work/kwin_wayland"
    "$work/kwin_wayland" --virtual --xwayland --width 1280 --height 1024 --socket wayland-0 >"$work/compositor.log" 2>&1 &
    pids+=($!)
    wait_for 20 test -S "$XDG_RUNTIME_DIR/wayland-0" || { log "KWin did not start"; exit 1; }
    export WAYLAND_DISPLAY=wayland-0
    ;;
  *) log "unknown compositor $comp"; exit 2 ;;
esac

# Xwayland's display: the first in this namespace's own /tmp/.X11-unix.
wait_for 10 sh -c 'ls /tmp/.X11-unix/X* >/dev/null' || { log "no Xwayland socket"; exit 1; }
export DISPLAY=":$(ls /tmp/.X11-unix/ | sed -n 's/^X//p' | sort -n | head -n1)"
# mutter guards its Xwayland with a cookie of its own.
auth=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)
[ -n "$auth" ] && export XAUTHORITY="$auth"
dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XDG_CURRENT_DESKTOP XDG_RUNTIME_DIR XDG_SESSION_TYPE \
  XDG_CONFIG_HOME HOME PATH ${SWAYSOCK:+SWAYSOCK} ${XAUTHORITY:+XAUTHORITY} >/dev/null 2>&1
log "up: WAYLAND_DISPLAY=$WAYLAND_DISPLAY DISPLAY=$DISPLAY"

# Consent given beforehand, as a player's earlier "Allow" leaves it: a
# restore token in the portal's permission store for the probe and one for
# the game (each token serves once). sway's backend needs none (its config
# above picks the output).
consent() { # restore data (gdbus text) -> token
  local token
  token=$(cat /proc/sys/kernel/random/uuid)
  gdbus call --session -d org.freedesktop.impl.portal.PermissionStore -o /org/freedesktop/impl/portal/PermissionStore \
    -m org.freedesktop.impl.portal.PermissionStore.Set screencast true "$token" "{'': ['yes']}" "$1" >/dev/null || return 1
  echo "$token"
}
case "$comp" in
  mutter)
    # The monitor as the GNOME backend names it: vendor:product:serial.
    monitor=$(gdbus call --session -d org.gnome.Mutter.DisplayConfig -o /org/gnome/Mutter/DisplayConfig \
      -m org.gnome.Mutter.DisplayConfig.GetCurrentState | sed -n "s/^(uint32 [0-9]*, \[(('[^']*', '\([^']*\)', '\([^']*\)', '\([^']*\)').*/\1:\2:\3/p")
    data="<('GNOME', uint32 1, <(int64 0, int64 0, [(uint32 0, uint32 1, <'$monitor'>)])>)>"
    PM_LAB_CAST_TOKEN=$(consent "$data") && PM_LAB_GAME_TOKEN=$(consent "$data") && export PM_LAB_CAST_TOKEN PM_LAB_GAME_TOKEN
    log "consent for monitor $monitor"
    ;;
  kwin)
    # The output as KDE's backend names it, in its own restore format.
    data=$(QT_QPA_PLATFORM=wayland "$PM_LAB_PROBE" --kde-consent 2>/dev/null)
    PM_LAB_CAST_TOKEN=$(consent "$data") && PM_LAB_GAME_TOKEN=$(consent "$data") && export PM_LAB_CAST_TOKEN PM_LAB_GAME_TOKEN
    log "consent given: ${PM_LAB_CAST_TOKEN:+yes}"
    ;;
esac
"$@"
