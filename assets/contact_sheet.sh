#!/bin/sh
# Dev only: puts every generated image on one labelled contact sheet, and the tinted pieces on
# every skin as mock play screens, for looking at the art.
# Usage: contact_sheet.sh ASSET_DIR OUT_DIR QT_TINTSHEET
set -eu
assets=$1 out=$2 tintsheet=$3
mkdir -p "$out"
# Grey and a check pattern behind the images, so light art and transparent parts both show; the
# denser variants (NAME@2x.png, NAME@3x.png) are the same pictures and stay off the sheet.
cd "$assets"
montage -label '%f\n%wx%h' -font DejaVu-Sans -pointsize 11 -background '#7d8798' \
  -texture pattern:checkerboard -geometry '180x180>+6+6' -tile 8x \
  $(ls *.png skin/*.png | grep -v '@') "png32:$out/contact_sheet.png"
"$tintsheet" "$assets" "$out" | tee "$out/tint_contrast.txt"
montage -label '%f' -font DejaVu-Sans -pointsize 14 -background '#333333' -fill '#ffffff' \
  -geometry '320x568+4+4' -tile 5x "$out"/play_0?.png "png32:$out/tint_sheet.png"
montage -label %f -font DejaVu-Sans -pointsize 14 -background "#333333" -fill "#ffffff" \
  -geometry 640x1136+4+4 -tile 2x "$out/title.png" "$out/game_over.png" "png32:$out/screens.png"
echo "wrote $out/contact_sheet.png and $out/tint_sheet.png"
