# Title music: a calm 8-bar loop at 100 beats a minute (C, Am, F, G, C, Am, Dm, G).
. "$(dirname "$0")/lib.sh"
step=6615     # a sixteenth note, in samples
steps=128     # 8 bars of 16 steps: 19.2 s
voice "$WORK/melody.wav" bell $step $steps \
  "E5:4 G5:4 C6:4 G5:4  A5:4 C6:4 E6:6 r:2  F5:4 A5:4 C6:4 A5:4  G5:4 B5:4 D6:8" \
  "E6:4 D6:2 C6:2 G5:4 E5:4  A5:4 B5:2 C6:2 E6:8  F6:4 E6:2 D6:2 A5:4 F5:4  G5:4 B5:4 D6:4 r:4"
voice "$WORK/bass.wav" bass $step $steps \
  "C3:4 G2:4 C3:4 G2:4  A2:4 E2:4 A2:4 E2:4  F2:4 C3:4 F2:4 C3:4  G2:4 D3:4 G2:4 D3:4" \
  "C3:4 G2:4 C3:4 G2:4  A2:4 E2:4 A2:4 E2:4  D3:4 A2:4 D3:4 A2:4  G2:4 D3:4 G2:4 B2:4"
voice "$WORK/pad_root.wav" pad $step $steps "C4:16 A3:16 F3:16 G3:16 C4:16 A3:16 D4:16 G3:16"
voice "$WORK/pad_third.wav" pad $step $steps "E4:16 C4:16 A3:16 B3:16 E4:16 C4:16 F4:16 B3:16"
drums "$WORK/drums.wav" $step "$(printf 'k...h.h.k...h.h.%.0s' 1 2 3 4 5 6 7 8)"
loop_mix "$1" $((step * steps)) "$WORK/melody.wav" "$WORK/bass.wav" "$WORK/pad_root.wav" \
  "$WORK/pad_third.wav" "$WORK/drums.wav"
