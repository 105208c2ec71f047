#!/usr/bin/env bash
# Runs a libFuzzer target for a fixed time; skips (77) when it could
# not be built because clang++ is missing.
set -uo pipefail
fuzzer=${1:?usage: run_fuzzer.sh <fuzzer> [seconds]}
seconds=${2:-20}
if [ ! -x "$fuzzer" ]; then
  echo "SKIP: $fuzzer was not built (clang++ with libFuzzer is missing)"
  exit 77
fi
corpus=$(mktemp -d /tmp/pm-fuzz.XXXXXX)
trap 'rm -rf "$corpus"' EXIT
"$fuzzer" -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=64 \
  -print_final_stats=1 "$corpus" 2>&1 | tail -n 25
exit "${PIPESTATUS[0]}"
