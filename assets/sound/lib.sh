# Shared by the sound scripts (POSIX sh plus "local", as dash and bash have it): every sound is synthesised by sox at one format, mono 44.1 kHz,
# in repeatable mode (fixed seeds), through float intermediates, and written as 16-bit WAV.
set -eu
: "${SOX:=sox}"

RATE=44100
# Format of the synthesised (null) input, and of the intermediate files.
IN="-r $RATE -c 1"
FLOAT="-e floating-point -b 32"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

sx() { "$SOX" -R -V1 "$@"; }

# Semitones from A4 (440 Hz) of a note name such as C4, F#5 or Bb3; sox reads "%N".
semitones() {
  local name letter rest accidental base
  name=$1
  letter=$(printf '%s' "$name" | cut -c1)
  rest=$(printf '%s' "$name" | cut -c2-)
  accidental=0
  case $rest in
    \#*) accidental=1; rest=${rest#\#} ;;
    b*) accidental=-1; rest=${rest#b} ;;
  esac
  case $letter in
    C) base=-9 ;; D) base=-7 ;; E) base=-5 ;; F) base=-4 ;; G) base=-2 ;; A) base=0 ;;
    B) base=2 ;;
    *) echo "unknown note '$name'" >&2; exit 1 ;;
  esac
  echo $((base + accidental + 12 * (rest - 4)))
}

# The sox effects of one note of an instrument, N samples long, S semitones from A4. Every note
# starts and ends at zero (short fades), so notes join without clicks.
note_effects() {
  local instrument n s
  instrument=$1 n=$2 s=$3
  case $instrument in
    bell) # a soft mallet: sine plus a quiet octave, quick decay
      echo "synth ${n}s sine %$s synth ${n}s sine mix %$((s + 12)) gain -14" \
           "fade q 0.004 ${n}s $((n - 200))s" ;;
    pluck)
      echo "synth ${n}s pluck %$s gain -12 fade q 0.003 ${n}s 0.03" ;;
    bass)
      echo "synth ${n}s triangle %$s gain -9 lowpass 900 fade h 0.006 ${n}s 0.05" ;;
    pad)
      echo "synth ${n}s sine %$s synth ${n}s triangle mix %$((s + 7)) gain -20" \
           "fade h 0.08 ${n}s 0.12" ;;
    *) echo "unknown instrument '$instrument'" >&2; exit 1 ;;
  esac
}

# voice OUT INSTRUMENT STEP_SAMPLES STEPS "NOTE:STEPS ..."
# One track of notes back to back on a grid of STEP_SAMPLES; "r" is a rest. The notes must fill
# exactly STEPS steps, so every track of a loop has the loop's length to the sample.
voice() {
  local out instrument step expected chain total token name count n
  out=$1 instrument=$2 step=$3 expected=$4
  shift 4
  chain="" total=0
  for token in $*; do
    name=${token%%:*} count=${token##*:}
    n=$((count * step))
    total=$((total + count))
    if [ "$name" = r ]; then
      chain="$chain synth ${n}s sine 0 vol 0 :"
    else
      chain="$chain $(note_effects "$instrument" "$n" "$(semitones "$name")") :"
    fi
  done
  if [ "$total" -ne "$expected" ]; then
    echo "voice $out: notes fill $total steps, not $expected" >&2
    exit 1
  fi
  # shellcheck disable=SC2086  # the chain is a list of sox arguments
  eval sx $IN -n $FLOAT "\"$out\"" ${chain%:}
}

# drums OUT STEP_SAMPLES PATTERN: one character per step, "k" kick, "s" snare, "h" hat,
# "." nothing.
drums() {
  local out step pattern chain i hit
  out=$1 step=$2 pattern=$3
  chain=""
  i=1
  while [ $i -le ${#pattern} ]; do
    hit=$(printf '%s' "$pattern" | cut -c$i)
    case $hit in
      k) chain="$chain synth ${step}s sine 150:45 gain -6 fade q 0.002 ${step}s $((step - 100))s :" ;;
      s) chain="$chain synth ${step}s noise synth ${step}s sine mix 190 gain -14 highpass 400 fade q 0.001 ${step}s $((step - 100))s fade t 0 0.12 0.11 :" ;;
      h) chain="$chain synth ${step}s noise gain -20 highpass 7000 fade q 0.001 0.05 0.045 pad 0 $((step - 2205))s :" ;;
      .) chain="$chain synth ${step}s sine 0 vol 0 :" ;;
      *) echo "unknown drum '$hit'" >&2; exit 1 ;;
    esac
    i=$((i + 1))
  done
  eval sx $IN -n $FLOAT "\"$out\"" ${chain%:}
}

# loop_mix OUT SAMPLES TRACK... : mixes the tracks, adds a little room, and folds everything
# that rings past the end of the loop back onto its start, so that the file plays on seamlessly
# when repeated; then sets the level.
loop_mix() {
  local out samples inputs track
  out=$1 samples=$2
  shift 2
  inputs=""
  for track in "$@"; do inputs="$inputs -v 1 $track"; done
  eval sx -m $inputs $FLOAT "$WORK/mixed.wav" pad 0 2 reverb 30 50 60 100 0 -4
  sx "$WORK/mixed.wav" $FLOAT "$WORK/head.wav" trim 0 "${samples}s"
  sx "$WORK/mixed.wav" $FLOAT "$WORK/tail.wav" trim "${samples}s"
  sx -m -v 1 "$WORK/head.wav" -v 1 "$WORK/tail.wav" $FLOAT "$WORK/folded.wav" trim 0 "${samples}s"
  set_loudness "$WORK/folded.wav" "$out" "$(stat "$WORK/folded.wav" "RMS lev dB")" \
    "$MUSIC_LOUDNESS"
}

# stat FILE NAME: one figure of sox's "stats" for FILE, e.g. "Pk lev dB" or "RMS lev dB".
stat() {
  sx "$1" -n stats 2>&1 | awk -v name="$2" 'index($0, name) == 1 { print $NF }'
}

# loudest_block FILE: the RMS, in dBFS, of the loudest of the consecutive 50 ms blocks from the
# start (a shorter sound counts as one block). sox lists the samples; awk adds them up.
loudest_block() {
  sx "$1" -t dat - | awk -v block=$((RATE / 20)) '
    /^;/ { next }
    { sum += $2 * $2; if (++n == block) { if (sum / n > top) top = sum / n; sum = 0; n = 0 } }
    END { if (top == 0 && n > 0) top = sum / n; print (top > 0 ? 10 * log(top) / log(10) : -200) }'
}

# Loudness every one-shot effect is set to: the RMS of its loudest 50 ms, in dBFS. The music
# (RMS of the whole loop) sits below the effects. Peaks stay at or below PEAK_LIMIT.
EFFECT_LOUDNESS=-14
MUSIC_LOUDNESS=-20
PEAK_LIMIT=-1.5

# set_loudness IN OUT LOUDNESS TARGET: writes IN as 16-bit OUT, its LOUDNESS (in dBFS) brought
# to TARGET, or less where the peak would pass PEAK_LIMIT.
set_loudness() {
  local loudness peak gain
  loudness=$3
  peak=$(stat "$1" "Pk lev dB")
  gain=$(awk -v l="$loudness" -v p="$peak" -v t="$4" -v m="$PEAK_LIMIT" \
    'BEGIN { g = t - l; if (p + g > m) g = m - p; printf "%.2f", g }')
  sx "$1" -b 16 "$2" gain "$gain"
}

# finish IN OUT: a one-shot effect ends here: it starts and ends at zero and is set to the common
# loudness.
finish() {
  sx "$1" $FLOAT "$WORK/faded.wav" fade q 0.002 0 0.01
  set_loudness "$WORK/faded.wav" "$2" "$(loudest_block "$WORK/faded.wav")" "$EFFECT_LOUDNESS"
}
