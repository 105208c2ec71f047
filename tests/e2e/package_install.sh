#!/usr/bin/env bash
# Builds the Debian package from the build tree, checks its desktop entries,
# AppStream metadata and lintian's verdict, unpacks it into a scratch root
# and starts each installed program there from an empty working directory:
# its first panel must open and every sound cue must be found in the
# installed data folder (the menu starts a game from anywhere).
set -uo pipefail
build=$1
for tool in cpack dpkg-deb xwininfo desktop-file-validate appstreamcli lintian; do
  command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done
command -v Xvfb >/dev/null || { echo "SKIP: needs Xvfb"; exit 77; }

work=$(mktemp -d /tmp/pm-pkg.XXXXXX)
work=$(cd "$work" && pwd -P)
pid=""
xvfb=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# An X server of its own: the package is made and checked beside other
# tests, and only its own windows are looked for.
exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -ac > "$work/xvfb.log" 2>&1 &
xvfb=$!
exec 5>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$work/display")"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" > "$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack could not make the package"; }
deb=$(ls "$work"/pkg/peltermesh_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "no package in $work/pkg"
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2-mixer' || fail "the dependencies were not computed from the libraries"

# Only the two programs go to games/: no test, benchmark or generator.
dpkg-deb -x "$deb" "$work/root" || fail "the package does not unpack"
progs=$(ls "$work/root/usr/games" | tr '\n' ' ')
[ "$progs" = "pelterbox peltermesh " ] || fail "installed programs: $progs"

desktop-file-validate "$work"/root/usr/share/applications/*.desktop || fail "desktop entries"
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml > "$work/as.log" 2>&1 \
  || { cat "$work/as.log"; fail "AppStream metadata"; }
for p in pelterbox peltermesh; do
  grep -q "^Icon=$p\$" "$work/root/usr/share/applications/net.peltermesh.$p.desktop" || fail "$p: icon name"
  for s in 16 32 48 128; do
    [ -f "$work/root/usr/share/icons/hicolor/${s}x$s/apps/$p.png" ] || fail "$p: no $s px icon"
  done
  [ -f "$work/root/usr/share/man/man6/$p.6.gz" ] || fail "$p: no manual page"
done
lintian --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1
grep -E '^E: ' "$work/lintian.log" && fail "lintian reports errors"
grep -E '^W: ' "$work/lintian.log"

# Mapped windows of this X server as "width height".
windows() {
  xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}' | while read -r id; do
    info=$(xwininfo -id "$id" 2>/dev/null) || continue
    grep -q 'IsViewable' <<<"$info" || continue
    echo "$(awk '/Width:/ {print $2}' <<<"$info") $(awk '/Height:/ {print $2}' <<<"$info")"
  done
}

mkdir -p "$work/elsewhere"
cd "$work/elsewhere"
data="$work/root/usr/share/games/peltermesh"
for p in pelterbox peltermesh; do
  XDG_CONFIG_HOME="$work/config-$p" QT_QPA_PLATFORM=xcb "$work/root/usr/games/$p" > "$work/$p.log" 2>&1 &
  pid=$!
  shown=""
  for _ in $(seq 200); do
    windows | grep -qx '150 250' && { shown=1; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$shown" ] || { cat "$work/$p.log"; fail "$p: the first panel did not open"; }
  for _ in $(seq 50); do grep -q 'sound cues' "$work/$p.log" && break; sleep 0.1; done
  kill "$pid"; wait "$pid" 2>/dev/null; pid=""
  cat "$work/$p.log"
  grep -q 'Silent sound cues' "$work/$p.log" && fail "$p: some cues are silent"
  grep -qxF "All sound cues found in $data" "$work/$p.log" || fail "$p: the cues were not found in $data"
  if [ -n "${PM_TEST_SINK:-}" ]; then
    grep -q 'Sound is off' "$work/$p.log" && fail "$p: sound is off though the sound server runs"
  else
    echo "(no test sound server: the files were found, their loading is not checked)"
  fi
  echo "$p: first panel open, every cue found"
done
# In German: a locale of the test's own (not the machine's), the installed
# program started with LANG=de_DE.UTF-8; F1 opens its rules under their
# German title.
if command -v localedef > /dev/null; then
  mkdir -p "$work/locale"
  localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8" 2>/dev/null || true
  LOCPATH="$work/locale" LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 XDG_CONFIG_HOME="$work/config-de" QT_QPA_PLATFORM=xcb \
    "$work/root/usr/games/pelterbox" > "$work/de.log" 2>&1 &
  pid=$!
  panel=""
  for _ in $(seq 200); do
    panel=$(xdotool search --onlyvisible --name '^Pelterbox$' 2>/dev/null | head -n1) && [ -n "$panel" ] && break
    sleep 0.1
  done
  [ -n "$panel" ] || { cat "$work/de.log"; fail "German: the first panel did not open"; }
  rules=""
  for _ in $(seq 50); do
    xdotool windowfocus --sync "$panel" key F1 2>/dev/null || true
    rules=$(xdotool search --name 'Pelterbox – Spielregeln' 2>/dev/null | head -n1) && [ -n "$rules" ] && break
    sleep 0.2
  done
  kill "$pid"; wait "$pid" 2>/dev/null; pid=""
  [ -n "$rules" ] || { cat "$work/de.log"; fail "German: no \"Pelterbox – Spielregeln\" window"; }
  echo "pelterbox: German with LANG=de_DE.UTF-8"
else
  echo "(no localedef: the German start is not checked)"
fi
echo "1 passed, 0 failed"
