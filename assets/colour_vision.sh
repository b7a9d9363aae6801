#!/bin/sh
# Dev only: remakes the colour-vision pictures in assets/vision and prints the table of
# assets/README.md. Needs the build's qt_colourvision (ninja -C BUILD qt_colourvision) and
# ImageMagick's convert.  Usage: sh assets/colour_vision.sh BUILD
set -eu
build=$1
here=$(dirname "$0")
work="$build/colour-vision"
"$build/tools/qt_colourvision" "$build/assets" "$work" | grep '^|'
mkdir -p "$here/vision"
for strip in "$work"/vision_skin_0?.png; do
  name=$(basename "$strip" .png)
  convert "$strip" -strip -quality 80 "$here/vision/${name#vision_}.jpg"
done
echo "wrote $here/vision/skin_00.jpg ... skin_09.jpg" >&2
