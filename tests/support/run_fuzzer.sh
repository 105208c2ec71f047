#!/usr/bin/env bash
# Runs a libFuzzer target for a fixed time; skips (77) when it could
# not be built because clang++ is missing.
set -uo pipefail
fuzzer=${1:?usage: run_fuzzer.sh <fuzzer> [seconds] [seed folder]}
seconds=${2:-20}
seeds=${3:-}
if [ ! -x "$fuzzer" ]; then
  echo "SKIP: $fuzzer was not built (clang++ with libFuzzer is missing)"
  exit 77
fi
corpus=$(mktemp -d /tmp/pm-fuzz.XXXXXX)
trap 'rm -rf "$corpus"' EXIT
# Seeds start the corpus with the messages' own shapes; the run never writes
# into the seed folder itself.
if [ -n "$seeds" ] && [ -d "$seeds" ]; then
  cp "$seeds"/* "$corpus"/ 2>/dev/null || true
fi
"$fuzzer" -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=64 \
  -print_final_stats=1 "$corpus" 2>&1 | tail -n 25
exit "${PIPESTATUS[0]}"
