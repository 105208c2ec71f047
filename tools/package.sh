#!/usr/bin/env bash
# Installs what is missing, builds the two programs (no tests) in build-pkg/
# and makes the Debian package there: build-pkg/peltermesh_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release \
  -DPM_DIRS="assets;shell;sniper;solo;transport;net;netui;apps" >/dev/null
cmake --build build-pkg -j"$(nproc)"
(cd build-pkg && cpack -G DEB)
ls build-pkg/*.deb
