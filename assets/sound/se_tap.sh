# A soft, short "tick" for every button: a falling sine blip.
. "$(dirname "$0")/lib.sh"
sx $IN -n $FLOAT "$WORK/tap.wav" synth 0.07 sine 1500:700 synth 0.07 sine mix 3000:1400 \
  gain -12 fade q 0.002 0.07 0.06
finish "$WORK/tap.wav" "$1"
