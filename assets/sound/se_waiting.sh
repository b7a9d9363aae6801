# A group blinks before it scores (about 1.8 s): a soft rising ticking that builds suspense.
. "$(dirname "$0")/lib.sh"
voice "$WORK/ticks.wav" bell 2205 36 "C6:4 D6:4 E6:4 G6:4 C6:4 E6:4 G6:4 A6:4 C7:4"
finish "$WORK/ticks.wav" "$1"
