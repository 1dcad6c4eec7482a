#!/usr/bin/env bash
# Makes the stock pictures of regenerated answers: assets/media/stock/*.jpg (needs the Qt
# development packages from Debian). The sample video of a regenerated video answer is the offline
# clip (make_offline_media.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -fPIC -O2 "$here/make_stock_media.cpp" -o "$work/make_stock_media" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/make_stock_media" "$work"
mkdir -p "$root/assets/media/stock"
cp "$work"/*.jpg "$root/assets/media/stock/"
