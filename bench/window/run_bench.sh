#!/bin/sh
# The window front end's figures, measured on a private Xvfb display (ZUK_BENCH_SCREEN, default
# 1024x768x24; 1600x1000x24 gives the window scale 2), with the options of ZUK_BENCH_OPTIONS
# (for example --crt):
#   - the time to render one 720x400 frame (goal: under 1 ms);
#   - CPU of zuk3 --window waiting 20 s at the sound setup screen (its cursor and prompt blink)
#     and 20 s in the main menu (goal: at most 0.5% of one core each), and while the main menu
#     fades in (about 1.9 s);
#   - its resident memory there;
#   - bench_window's full-screen fades: frames, CPU, render time per frame.
# CPU counts every thread of the process. Give a second build folder to measure an older build
# the same way, in the same run, and see both side by side.
# Usage: bench/window/run_bench.sh [BUILD_DIR [OTHER_BUILD_DIR]]     (default: build)
set -eu
work=$(mktemp -d)
xvfb=
zuk=
cleanup() {
  [ -n "$zuk" ] && kill "$zuk" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 "${ZUK_BENCH_SCREEN:-1024x768x24}" -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
n=0; while [ ! -s "$work/display" ]; do n=$((n + 1)); [ $n -gt 200 ] && exit 1; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY

# CPU nanoseconds of every thread of process $1.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s + 0}'; }
percent() { awk -v n="$1" -v d="$2" -v s="$3" 'BEGIN {printf "%s %.3f\n", n, d / (s * 1e9) * 100}'; }
keys() { xdotool key --delay 30 "$@"; }

# Every figure of the build in folder $1, each line prefixed with $2.
measure() {
  build=$(cd "$1" && pwd)
  bench=$build/bench/window/bench_window
  "$bench" render
  # shellcheck disable=SC2086
  (cd "$build/issue" && exec ./zuk3 --window ${ZUK_BENCH_OPTIONS:-}) &
  zuk=$!
  sleep 2
  xdotool search --sync --onlyvisible --name '^ZUK #3' windowfocus --sync >/dev/null 2>&1 || true
  before=$(cpu_ns $zuk)
  sleep 20
  after=$(cpu_ns $zuk)
  percent "zuk3_sound_setup_idle_cpu_percent" $((after - before)) 20
  keys Down Down Down Down Down Down Return   # no sound
  sleep 8                                     # the title scrolls in
  before=$(cpu_ns $zuk)
  keys space                                  # the main menu fades in
  sleep 2
  after=$(cpu_ns $zuk)
  percent "zuk3_menu_fade_in_cpu_percent" $((after - before)) 2
  sleep 1
  before=$(cpu_ns $zuk)
  sleep 20
  after=$(cpu_ns $zuk)
  percent "zuk3_main_menu_idle_cpu_percent" $((after - before)) 20
  awk '/VmHWM|VmRSS|RssAnon|RssFile/ {
    printf "zuk3_%s_kib %s\n", substr($1, 1, length($1) - 1), $2}' /proc/$zuk/status
  kill -HUP $zuk; wait $zuk 2>/dev/null || true; zuk=
  # shellcheck disable=SC2086
  "$bench" fade ${ZUK_BENCH_OPTIONS:-}
}

if [ $# -lt 2 ]; then
  measure "${1:-build}"
  exit 0
fi
measure "$1" > "$work/this"
measure "$2" > "$work/other"
printf '%-44s %12s %12s\n' figure "$(basename "$1")" "$(basename "$2")"
paste -d " " "$work/this" "$work/other" | awk '{printf "%-44s %12s %12s\n", $1, $2, $4}'
