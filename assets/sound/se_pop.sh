# A group vanishes: a bubbly pop that rises.
. "$(dirname "$0")/lib.sh"
sx $IN -n $FLOAT "$WORK/pop.wav" synth 0.16 sine 380:1500 synth 0.16 sine mix 760:3000 \
  gain -12 fade q 0.003 0.16 0.14
sx $IN -n $FLOAT "$WORK/sparkle.wav" synth 0.14 sine 2600:3400 gain -22 fade q 0.003 0.14 0.13 \
  pad 0.06 0
sx -m -v 1 "$WORK/pop.wav" -v 1 "$WORK/sparkle.wav" $FLOAT "$WORK/both.wav"
finish "$WORK/both.wav" "$1"
