#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pelterbox.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh
cd build/bin
exec ./pelterbox
