#!/usr/bin/env bash
# The README's animations: for each script of docs/screens that records one (a `gif` line), the
# CPU time zukrun takes to run it (the magazine on the virtual clock, and the recording), the
# median of RUNS runs, and the size of the animation it writes. Not a test.
#
#   bench/gallery/run_bench.sh [BUILD [RUNS]]    BUILD: the build folder (default build), RUNS: 5
#
# Prints "script cpu_ms size_KiB" lines. Runs in a scratch folder: docs/screens is left as it is.
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$top/build}")
runs=${2:-5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/docs/screens"
TIMEFORMAT='%3U %3S'

for script in "$top"/docs/screens/*.zukrun; do
  grep -q '^gif ' "$script" || continue
  times=()
  for _ in $(seq "$runs"); do
    cpu=$( { time (cd "$scratch" && "$build/zukrun" -C "$build/issue" "$script" >/dev/null); } 2>&1 )
    times+=("$(awk '{ printf "%d", ($1 + $2) * 1000 }' <<<"$cpu")")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  gif=$(sed -n 's/^gif \(.*\.gif\)$/\1/p' "$script" | awk '{ print $NF }')
  size=$(( $(stat -c %s "$scratch/$gif") / 1024 ))
  echo "$(basename "$script" .zukrun) $median $size"
done
