#!/bin/sh
# Packs the generated assets for the page, two packages per density N: assets-title-Nx holds what
# the title scene reads (TITLE_LIST), which the page loads before the program starts, and
# assets-rest-Nx everything else, which it loads behind the title. A phone downloads the two of the
# density it draws with and nothing else. Each package holds every image once, in the variant the
# texture cache reads at that density (its own, else the next higher, else the next lower).
# The music becomes MP3 under the names the game uses (the browser's decoder reads the format from
# the bytes); the images are recompressed without loss (optipng: the same pixels in fewer bytes).
# Usage: stage-assets.sh ASSET_DIR WORK_DIR SITE_DIR LAME FILE_PACKAGER OPTIPNG TITLE_LIST
set -eu
assets="$1"
work="$2"
site="$3"
lame="$4"
packager="$5"
optipng="$6"
title_list="$7"

rm -rf "$work"
mkdir -p "$work/all" "$site"
rm -f "$site"/assets*.data "$site"/assets*.js
site="$(cd "$site" && pwd)"
cp -R "$assets/." "$work/all/"
for music in bgm_title.wav bgm_game.wav; do
  "$lame" --quiet -V 6 "$assets/sound/$music" "$work/all/sound/$music"
done
find "$work/all" -name '*.png' -print0 | xargs -0 -P 4 -n 8 "$optipng" -quiet -o2 -strip all

# The names the title reads, each checked: a name the build no longer makes is a stale list.
titles="$work/title-names.txt"
sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$title_list" >"$titles"
while read -r name; do
  if [ ! -f "$work/all/$name" ]; then
    echo "stage-assets.sh: $title_list names '$name', which the assets do not hold" >&2
    exit 1
  fi
done <"$titles"

# The file the game reads for NAME at DENSITY, as the texture cache picks it (run in a subshell:
# its variables are its own).
variant() {
  case "$1" in
    *.png) ;;
    *) echo "$1"; return ;;
  esac
  order=""
  d="$2"
  while [ "$d" -le 3 ]; do order="$order $d"; d=$((d + 1)); done
  d=$(($2 - 1))
  while [ "$d" -ge 1 ]; do order="$order $d"; d=$((d - 1)); done
  for d in $order; do
    candidate="$1"
    [ "$d" -gt 1 ] && candidate="${1%.png}@${d}x.png"
    if [ -f "$work/all/$candidate" ]; then
      echo "$candidate"
      return
    fi
  done
  echo "$1"
}

(cd "$work/all" && find . -type f ! -name '*@[0-9]x.png' | sed 's|^\./||' | sort) >"$work/names.txt"
for density in 1 2 3; do
  mkdir -p "$work/title-${density}x" "$work/rest-${density}x"
  while read -r name; do
    pack=rest
    grep -qxF "$name" "$titles" && pack=title
    file="$(variant "$name" "$density")"
    mkdir -p "$work/$pack-${density}x/$(dirname "$file")"
    ln "$work/all/$file" "$work/$pack-${density}x/$file"
  done <"$work/names.txt"
  for pack in title rest; do
    # Run from the site so that the names inside the loader are the served ones.
    (cd "$site" && "$packager" "assets-$pack-${density}x.data" \
      --preload "$work/$pack-${density}x@/assets" --js-output="assets-$pack-${density}x.js" \
      --use-preload-cache >/dev/null)
  done
done
