# A group closed: a bright rising three-note chime, each note 55 ms after the last.
. "$(dirname "$0")/lib.sh"
for entry in 0:E6 0.055:G#6 0.11:B6; do
  delay=${entry%%:*} s=$(semitones "${entry##*:}")
  sx $IN -n $FLOAT "$WORK/note_$delay.wav" synth 0.26 sine %$s synth 0.26 sine mix %$((s + 12)) \
    gain -12 fade q 0.003 0.26 0.24 pad "$delay" 0
done
sx -m -v 1 "$WORK/note_0.wav" -v 1 "$WORK/note_0.055.wav" -v 1 "$WORK/note_0.11.wav" \
  $FLOAT "$WORK/chime.wav"
finish "$WORK/chime.wav" "$1"
