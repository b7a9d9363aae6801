#!/bin/sh
# Packs the generated assets for the page: the sounds and the images made at one density only in
# one package, and the images made at every density in a package per density, so that a phone
# downloads only the density it draws with. The music becomes MP3 under the names the game uses (the browser's
# decoder reads the format from the bytes).
# The images are recompressed without loss (optipng: the same pixels in fewer bytes, a fifth
# fewer for the density-2 set).
# Usage: stage-assets.sh ASSET_DIR WORK_DIR SITE_DIR LAME FILE_PACKAGER OPTIPNG
set -eu
assets="$1"
work="$2"
site="$3"
lame="$4"
packager="$5"
optipng="$6"

rm -rf "$work"
mkdir -p "$work/base" "$work/1x" "$work/2x" "$work/3x" "$site"
(cd "$assets" && find . -type f) | while read -r file; do
  case "$file" in
    *@2x.*) pack=2x ;;
    *@3x.*) pack=3x ;;
    *.png)
      pack=base
      [ -f "$assets/${file%.png}@2x.png" ] && pack=1x
      ;;
    *) pack=base ;;
  esac
  mkdir -p "$work/$pack/$(dirname "$file")"
  cp "$assets/$file" "$work/$pack/$file"
done
for music in bgm_title.wav bgm_game.wav; do
  "$lame" --quiet -V 6 "$assets/sound/$music" "$work/base/sound/$music"
done
find "$work" -name '*.png' -print0 | xargs -0 -P 4 -n 8 "$optipng" -quiet -o2 -strip all
for pack in base 1x 2x 3x; do
  name=assets-$pack
  [ "$pack" = base ] && name=assets
  "$packager" "$site/$name.data" --preload "$work/$pack@/assets" --js-output="$site/$name.js" \
    --use-preload-cache >/dev/null
done
