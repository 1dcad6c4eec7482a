#!/usr/bin/env bash
# Makes the offline responder's media: assets/media/offline_picture.png and offline_video.mp4
# (needs the Qt development packages and ffmpeg from Debian).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -fPIC -O2 "$here/make_offline_media.cpp" -o "$work/make_offline_media" \
  $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$work/make_offline_media" "$work"
mkdir -p "$root/assets/media"
cp "$work/offline_picture.png" "$root/assets/media/offline_picture.png"
ffmpeg -loglevel error -y -framerate 24 -i "$work/frames/%03d.png" -c:v libx264 -preset veryslow -crf 30 \
  -pix_fmt yuv420p -movflags +faststart "$root/assets/media/offline_video.mp4"
