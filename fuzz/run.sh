#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build one after another, each for SECONDS, and prints what
# each did. Usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]   (TARGET: issue_file, ansi_driver, ...)
#
# Each target starts from its seeds (fuzz/corpus/NAME, plus the issue's own files where they fit)
# and keeps what it finds in BUILD_DIR/fuzz-corpus/NAME, so later runs go on from there; the seed
# folders in the repository are only read. A crash, a leak or an input slower than 10 s stops
# that target: the input is saved in BUILD_DIR/fuzz-crashes/NAME/ and the run ends with status 1.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]}
seconds=${2:?usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]}
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/fuzz/fuzz_*; do targets+=("$(basename "$program" | sed 's/^fuzz_//')"); done
fi

# Seeds beyond fuzz/corpus/NAME: the shipped files each target reads.
extra_seeds() {
  case "$1" in
    issue_file | zukpack) echo "$build/issue/zuk3.dat" ;;
    ansi_driver) echo issue/ansi/*.ans ;;
    module_check) echo "$build/issue/zuk3.gdm" tests/sound/modules/*.gdm ;;
    driver_file) echo sound/drivers/*.MSE ;;
    zuktune) echo sound/tune/*.tune ;;
  esac
}

# The largest input each target is given: enough for every structure it reads, small enough
# for many runs a second (a longer seed is cut to this length).
max_len() {
  case "$1" in
    key_decoder) echo 1024 ;;
    ansi_driver) echo 1024 ;;
    driver_file) echo 4096 ;;
    module_check) echo 16384 ;;
    *) echo 8192 ;;
  esac
}

failed=0
total=0
summary=""
for name in "${targets[@]}"; do
  program="$build/fuzz/fuzz_$name"
  if [ ! -x "$program" ]; then
    echo "fuzz/run.sh: no fuzz target $name in $build/fuzz" >&2
    exit 2
  fi
  work="$build/fuzz-corpus/$name"
  crashes="$build/fuzz-crashes/$name"
  mkdir -p "$work" "$crashes"
  seeds=("fuzz/corpus/$name")
  rm -rf "$build/fuzz-seeds/$name"
  mkdir -p "$build/fuzz-seeds/$name"
  for extra in $(extra_seeds "$name"); do
    if [ -f "$extra" ]; then cp "$extra" "$build/fuzz-seeds/$name/"; fi
  done
  seeds+=("$build/fuzz-seeds/$name")
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -max_len="$(max_len "$name")" -artifact_prefix="$crashes/")
  if [ -f "fuzz/dict/$name.dict" ]; then options+=(-dict="fuzz/dict/$name.dict"); fi
  log="$build/fuzz-$name.log"
  echo "== fuzz_$name for $seconds s (log: $log)"
  "$program" "${options[@]}" "$work" "${seeds[@]}" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  runs=${runs:-0}
  total=$((total + runs))
  line=$(printf '%-14s %12s runs %9s runs/s' "$name" "$runs" "${speed:-?}")
  if [ $status -ne 0 ]; then
    failed=1
    line="$line   FAILED (status $status): see $log and $crashes/"
    grep -m 5 -E 'ERROR|fuzz check failed|SUMMARY|Test unit written' "$log" >&2
  fi
  echo "$line"
  summary="$summary$line"$'\n'
done
echo
echo "== fuzzing summary ($seconds s per target)"
printf '%s' "$summary"
echo "total: $total runs"
exit $failed
