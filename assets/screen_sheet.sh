#!/bin/sh
# Remakes the contact sheets of the screens in assets/screens/: each tour script there is run
# offscreen on every screen size, and the screenshots it takes become one row image per tour
# and size (<tour>-<width>x<height>.jpg), small enough to keep in the repository.
# Usage: screen_sheet.sh BUILD_DIR [OUT_DIR]   (OUT_DIR defaults to assets/screens)
# Needs imagemagick (montage); the tests run the tours without it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
out=${2:-$here/screens}
game=$build/quarterturn
[ -x "$game" ] || { echo "no $game: build first" >&2; exit 2; }
command -v montage >/dev/null || { echo "montage not found: install imagemagick" >&2; exit 2; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The design page, a 4:3 tablet, a 10:16 phone, a 16:9 phone and a tall 20:9 one.
sizes="640x1136 768x1024 720x1152 1080x1920 1440x3200"
for tour in "$here"/screens/*.json; do
  name=$(basename "$tour" .json)
  for size in $sizes; do
    shots=$work/$name/$size
    mkdir -p "$shots"
    "$game" scenario "$tour" --screen "$size" --assets "$build/assets" --output-dir "$shots" >/dev/null
    montage -label '%t' -font DejaVu-Sans -pointsize 13 -background '#333333' -fill '#ffffff' \
      -geometry 'x520+3+3' -tile x1 "$shots"/*.png -title "$name $size" \
      -quality 78 "$out/$name-$size.jpg"
    echo "wrote $out/$name-$size.jpg"
  done
done
