# A piece lands: a soft, low wooden knock.
. "$(dirname "$0")/lib.sh"
sx $IN -n $FLOAT "$WORK/knock.wav" synth 0.11 sine 420:140 synth 0.11 brownnoise mix \
  gain -10 lowpass 1800 fade q 0.002 0.11 0.1
finish "$WORK/knock.wav" "$1"
