#!/usr/bin/env bash
# Installs what is missing, builds, starts a private X server (Xvfb) and a
# private PulseAudio server with a null sink, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash tools/setup.sh
bash tools/build.sh

work=$(mktemp -d /tmp/pm-test.XXXXXX)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  if [ -n "${PULSE_SERVER_STARTED:-}" ]; then
    XDG_RUNTIME_DIR="$work/pulse" pulseaudio --kill 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A real X server for the tests that need one.
exec 5> "$work/display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -ac > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
echo "Xvfb on $DISPLAY"

# A sound server with a null sink whose monitor the sound tests record.
mkdir -p "$work/pulse" && chmod 700 "$work/pulse"
export XDG_RUNTIME_DIR="$work/pulse"
if pulseaudio -D --system=false --exit-idle-time=-1 --disallow-exit --log-target=file:"$work/pulse.log" 2>/dev/null; then
  PULSE_SERVER_STARTED=1
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl load-module module-null-sink sink_name=pm_test >/dev/null
  pactl set-default-sink pm_test
  export PM_TEST_SINK=pm_test
  echo "PulseAudio with null sink pm_test"
else
  echo "PulseAudio could not start: sound tests will skip"
fi

export PM_SOURCE_DIR="$root"
# Twice the processors: the namespace labs and the session suites mostly
# wait on their peers; tests that need the screen or the sound run alone.
ctest --test-dir build --output-on-failure -j"$(( $(nproc) * 2 ))" "$@"
