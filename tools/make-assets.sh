#!/usr/bin/env bash
# Rebuilds the artwork and sound generator in its own build tree and
# regenerates every picture, avatar strip, cursor, sound and theme icon into
# assets/.
# The output is deterministic: running this twice gives identical files.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-artgen -DPM_DIRS="tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-artgen --target artgen -j2
QT_QPA_PLATFORM=offscreen QT_QPA_FONTDIR=/usr/share/fonts/truetype/dejavu \
  build-artgen/bin/artgen assets
echo "assets regenerated"
