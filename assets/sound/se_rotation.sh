# The swish of a quarter turn; it repeats every 0.1 s while a finger holds a piece, so it is
# shorter than that and soft at both ends.
. "$(dirname "$0")/lib.sh"
sx $IN -n $FLOAT "$WORK/swish.wav" synth 0.085 pinknoise synth 0.085 sine mix 600:1100 \
  gain -10 bandpass 1800 1.2q fade h 0.03 0.085 0.05
finish "$WORK/swish.wav" "$1"
