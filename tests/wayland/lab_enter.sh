#!/usr/bin/env bash
# Enters a fresh mount and network namespace for one compositor and runs its
# session there as the unprivileged user (compositors refuse root). Its own
# /tmp/.X11-unix keeps Xwayland's display from meeting any other X server.
#
#   lab_enter.sh COMPOSITOR WORKDIR COMMAND...     (as root)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
comp=$1 work=$2
shift 2
# The probe also writes the consent some desktops keep (lab_session.sh).
export PM_LAB_PROBE=${PM_LAB_PROBE:-}
mkdir -p "$work"
chown 65534:65534 "$work"
exec unshare --mount --net --propagation private bash -c '
  set -e
  ip link set lo up
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix 2>/dev/null || { mkdir -p /tmp/.X11-unix; mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix; }
  exec setpriv --reuid=65534 --regid=65534 --clear-groups --reset-env env PATH=/usr/local/bin:/usr/bin:/bin \
    LANG=C.UTF-8 PM_LAB=1 PM_LAB_PROBE="$PM_LAB_PROBE" bash "$0" "$@"' "$here/lab_session.sh" "$comp" "$work" "$@"
