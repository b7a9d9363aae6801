#!/bin/sh
# Dev only: the numbers to "listen" by, for every generated sound: length, peak, loudness (whole
# file and loudest 50 ms block), the first and last sample, and for loops the jump at the seam
# next to the mean step between neighbouring samples.  Usage: measure_sounds.sh ASSET_DIR
set -eu
SOX=${SOX:-sox}
cd "$1/sound"
printf '%-16s %8s %8s %8s %8s %9s %9s %9s %9s\n' file seconds peak_dB rms_dB block_dB \
  first last seam mean_step
for file in *.wav *.mp3; do
  input=$file
  if [ "${file%.mp3}" != "$file" ]; then
    input=$(mktemp --suffix=.wav)
    lame --quiet --decode "$file" "$input"
  fi
  seconds=$(soxi -D "$input")
  peak=$("$SOX" "$input" -n stats 2>&1 | awk '/^Pk lev dB/ { print $NF }')
  rms=$("$SOX" "$input" -n stats 2>&1 | awk '/^RMS lev dB/ { print $NF }')
  "$SOX" "$input" -t dat - | awk -v name="$file" -v seconds="$seconds" -v peak="$peak" \
    -v rms="$rms" '
    /^;/ { next }
    {
      x = $2
      if (count == 0) first = x; else steps += (x > last ? x - last : last - x)
      last = x; ++count
      sum += x * x; if (++n == 2205) { if (sum / n > top) top = sum / n; sum = 0; n = 0 }
    }
    END {
      if (top == 0 && n > 0) top = sum / n
      seam = first - last; if (seam < 0) seam = -seam
      printf "%-16s %8.3f %8s %8s %8.2f %9.5f %9.5f %9.5f %9.5f\n", name, seconds, peak, rms,
        10 * log(top) / log(10), first, last, seam, steps / (count - 1)
    }'
  [ "$input" = "$file" ] || rm -f "$input"
done
