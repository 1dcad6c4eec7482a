#!/usr/bin/env bash
# Installs what is missing, builds Vornix and starts it on its embedded backend.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$(nproc)" --target vornix App
exec "$BUILD_DIR/bin/vornix" "$@"
