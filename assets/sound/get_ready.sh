# The round starts: two quick rising notes under the get-ready banner.
. "$(dirname "$0")/lib.sh"
voice "$WORK/notes.wav" bell 2205 9 "G5:4 C6:5"
finish "$WORK/notes.wav" "$1"
