# Play music: a lively 8-bar loop at about 132 beats a minute (Am, F, C, G twice).
. "$(dirname "$0")/lib.sh"
step=5000     # a sixteenth note, in samples
steps=128     # 8 bars of 16 steps: 14.5 s
voice "$WORK/lead.wav" pluck $step $steps \
  "A5:2 C6:2 E6:2 C6:2 A5:2 C6:2 E6:2 A6:2  F5:2 A5:2 C6:2 A5:2 F5:2 A5:2 C6:2 F6:2" \
  "E5:2 G5:2 C6:2 G5:2 E5:2 G5:2 C6:2 E6:2  D6:2 B5:2 G5:2 B5:2 D6:4 G6:4" \
  "A6:3 G6:1 E6:2 C6:2 D6:2 E6:2 A5:4  F6:3 E6:1 C6:2 A5:2 C6:2 F6:2 A6:4" \
  "G6:3 F6:1 E6:2 C6:2 E6:2 G6:2 C7:4  B6:2 A6:2 G6:2 D6:2 B5:4 r:4"
bounce() { printf '%s:2 %s:2 ' $1 $2 $1 $2 $1 $2 $1 $2; }
voice "$WORK/bass.wav" bass $step $steps \
  "$(bounce A2 A3) $(bounce F2 F3) $(bounce C3 C4) $(bounce G2 G3)" \
  "$(bounce A2 A3) $(bounce F2 F3) $(bounce C3 C4) $(bounce G2 G3)"
voice "$WORK/pad_root.wav" pad $step $steps "A3:16 F3:16 C4:16 G3:16 A3:16 F3:16 C4:16 G3:16"
voice "$WORK/pad_third.wav" pad $step $steps "C4:16 A3:16 E4:16 B3:16 C4:16 A3:16 E4:16 B3:16"
drums "$WORK/drums.wav" $step "$(printf 'k.h.s.h.k.hkshsh%.0s' 1 2 3 4 5 6 7 8)"
loop_mix "$1" $((step * steps)) "$WORK/lead.wav" "$WORK/bass.wav" "$WORK/pad_root.wav" \
  "$WORK/pad_third.wav" "$WORK/drums.wav"
