#!/usr/bin/env bash
# The Wayland lab: for each compositor installed here (sway always; mutter
# and KWin when their packages are present), a session of its own in fresh
# mount and network namespaces, and the rows of lab_rows.sh in it. sway's
# rows must all pass; a compositor that cannot run headless here is noted.
# Needs root (namespaces; the sessions run as an unprivileged user).
#
#   wayland_lab.sh LABPROBE PELTERBOX [OUTDIR]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
probe=$1 game=$2
export PM_LAB_PROBE=$probe
out=${3:-${PM_WAYLAND_LAB_OUT:-}}
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
  echo "SKIP: the Wayland lab needs root for its namespaces"; exit 77
fi
if ! command -v sway >/dev/null || ! command -v Xwayland >/dev/null || ! [ -x /usr/libexec/xdg-desktop-portal-wlr ]; then
  echo "SKIP: sway, Xwayland or the wlroots portal is not installed (tools/setup.sh installs them)"; exit 77
fi
work=$(mktemp -d /tmp/pm-wayland-lab.XXXXXX)
chmod 755 "$work"
[ -z "$out" ] && out="$work/out"
mkdir -p "$out" && chmod 777 "$out"
trap 'rm -rf "$work"' EXIT

status=0
run() { # compositor
  local comp=$1
  echo "== $comp"
  timeout 150 "$here/lab_enter.sh" "$comp" "$work/$comp" bash "$here/lab_rows.sh" "$comp" "$out" "$probe" "$game" \
    >"$work/$comp.rows" 2>"$work/$comp.err"
  grep -E '^(row|note) ' "$work/$comp.rows"
  if ! grep -q '^row ' "$work/$comp.rows"; then
    echo "note $comp: did not come up headless:"; tail -n 5 "$work/$comp.err" | sed 's/^/  /'
    return 1
  fi
  ! grep -q ': FAIL' "$work/$comp.rows"
}
run sway || status=1
# GNOME's and KDE's compositors where they are installed; a failure there is
# reported with what stopped it.
for comp in mutter kwin; do
  bin=$comp; [ $comp = kwin ] && bin=kwin_wayland
  if command -v $bin >/dev/null; then
    run $comp || echo "note $comp: rows failed (see above)"
  else
    echo "note $comp: not installed (PM_WAYLAND_LAB=all bash tools/setup.sh)"
  fi
done
echo "pictures in $out"
exit $status
