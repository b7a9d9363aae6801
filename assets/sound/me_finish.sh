# The game is over: a short fanfare, an arpeggio up to a held chord.
. "$(dirname "$0")/lib.sh"
step=3308  # 75 ms
voice "$WORK/lead.wav" pluck $step 32 "C5:2 E5:2 G5:2 C6:2 r:2 G5:2 C6:20"
voice "$WORK/third.wav" pluck $step 32 "r:12 E5:20"
voice "$WORK/fifth.wav" pluck $step 32 "r:12 G5:20"
voice "$WORK/low.wav" bass $step 32 "C3:8 G3:4 C3:20"
sx -m -v 1 "$WORK/lead.wav" -v 0.8 "$WORK/third.wav" -v 0.8 "$WORK/fifth.wav" \
  -v 1 "$WORK/low.wav" $FLOAT "$WORK/fanfare.wav" reverb 30 50 60 100 0 -6
finish "$WORK/fanfare.wav" "$1"
