#!/usr/bin/env bash
# Runs the fuzz targets of a QT_FUZZ build for a bounded time each, and fails when any of them
# crashed, hung or ran out of memory.
#   tests/fuzz/run.sh BUILD_DIR [SECONDS] [TARGET...]     (60 s; scenario replay store)
# A target keeps fuzzing after a fault (one child process at a time, so 2 cores are enough),
# and every input that failed is kept in BUILD_DIR/fuzz/crashes/TARGET/ and printed with the
# fault it shows. The corpus grows in BUILD_DIR/fuzz/corpus/TARGET across runs; the seeds are in
# BUILD_DIR/tests/fuzz/seeds/TARGET. Full logs: BUILD_DIR/fuzz/TARGET.log.
set -euo pipefail
build="$(cd "${1:?usage: run.sh BUILD_DIR [SECONDS] [TARGET...]}" && pwd)"
seconds="${2:-60}"
shift $(($# >= 2 ? 2 : 1))
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(scenario replay store)
fi
bin="$build/tests/fuzz"
work="$build/fuzz"
failed=()

for target in "${targets[@]}"; do
  fuzzer="$bin/fuzz_$target"
  if [ ! -x "$fuzzer" ] || [ ! -d "$bin/seeds/$target" ]; then
    echo "fuzz: no $fuzzer or its seeds; build the target 'fuzz' of a -DQT_FUZZ=ON build" >&2
    exit 2
  fi
  crashes="$work/crashes/$target"
  rm -rf "$crashes"
  mkdir -p "$crashes" "$work/corpus/$target"
  # The store target writes its files under TMPDIR, a commit syncing each: memory is faster than
  # a disk. A child that crashed leaves its files there.
  scratch="$(mktemp -d "$([ -w /dev/shm ] && echo /dev/shm || echo "$work")/fuzz-$target.XXXXXX")"
  log="$work/$target.log"
  echo "fuzz: $target for $seconds s (log $log)"
  started=$SECONDS
  status=0
  TMPDIR="$scratch" "$fuzzer" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
    -ignore_ooms=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$crashes/" "$work/corpus/$target" "$bin/seeds/$target" >"$log" 2>&1 ||
    status=$?
  progress="$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)"
  echo "fuzz: $target: exit $status after $((SECONDS - started)) s; last: ${progress:-none}"
  # Run alone, each input shows its fault again; the first line that names it is enough here.
  # Inputs showing the same fault (numbers and quoted text aside) are counted together, and the
  # smallest of them is printed.
  found=0
  declare -A count=() example=()
  for input in "$crashes"/*; do
    case "$(basename "$input")" in
      crash-* | timeout-* | oom-* | leak-*) ;;
      *) continue ;;  # slow-unit-*: slower than usual, but it ended in time
    esac
    found=$((found + 1))
    reason="$(TMPDIR="$scratch" "$fuzzer" -timeout=10 -rss_limit_mb=2048 "$input" 2>&1 |
      grep -m 1 -E "what\(\)|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|^the " ||
      true)"
    reason="${reason:-no message; see $log}"
    echo "$input: $reason" >>"$crashes/faults.txt"
    kind="$(sed -E "s/'[^']*'/'…'/g; s/[0-9]+/N/g" <<<"$reason")"
    count[$kind]=$((${count[$kind]:-0} + 1))
    if [ -z "${example[$kind]:-}" ] || (($(stat -c %s "$input") < $(stat -c %s "${example[$kind]}"))); then
      example[$kind]="$input"
    fi
  done
  for kind in "${!count[@]}"; do
    input="${example[$kind]}"
    echo "fuzz: $target: ${count[$kind]} input(s): $kind"
    echo "fuzz:   e.g. $input ($(stat -c %s "$input") bytes)"
    if (($(stat -c %s "$input") <= 1024)); then
      echo "fuzz:   base64 $(base64 -w 0 "$input")"
    fi
  done
  unset count example
  if ((found > 0)); then
    echo "fuzz: $target: every input and its fault: $crashes/faults.txt"
  fi
  rm -rf "$scratch"
  if ((found > 0)); then
    failed+=("$target ($found)")
  elif ((status != 0)); then
    failed+=("$target (exit $status, no reproducer; see $log)")
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: FAILED: ${failed[*]}; reproducers in $work/crashes/" >&2
  exit 1
fi
echo "fuzz: no faults in ${targets[*]}"
