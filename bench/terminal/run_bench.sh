#!/bin/sh
# The terminal front end's figures, measured in a private tmux server (100x30 pane):
#   - CPU of zuk3 waiting at the title picture for 20 s (goal: at most 0.5% of one core), and
#     of bench_terminal's key-poll loop over a picture for the same time;
#   - full-screen fades of 64 retrace steps (goal: 914 ms +-3%), over dense art and a menu-like
#     page: frames presented per second, bytes per frame against a plain colour-on-change
#     encoding of the same screens (goal: at most 1.1x), CPU of the program and of tmux.
# Usage: bench/terminal/run_bench.sh [BUILD_DIR]     (default: build)
set -eu
build=$(cd "${1:-build}" && pwd)
bench=$build/bench/terminal/bench_terminal
issue=$build/issue
work=$(mktemp -d)
tmux_cmd="env -u TMUX tmux -S $work/socket -f /dev/null"
trap '$tmux_cmd kill-server 2>/dev/null; rm -rf "$work"' EXIT

# CPU nanoseconds of every thread of process $1.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s + 0}'; }

wait_for() {  # wait_for TEXT SECONDS: until the pane shows TEXT
  n=0
  while ! $tmux_cmd capture-pane -p | grep -q "$1"; do
    n=$((n + 1)); [ $n -gt $(($2 * 20)) ] && return 1; sleep 0.05
  done
}

idle_cpu() {  # idle_cpu NAME PID: CPU share over 20 s
  before=$(cpu_ns "$2"); sleep 20; after=$(cpu_ns "$2")
  awk -v n="$1" -v d=$((after - before)) 'BEGIN {printf "%s_idle_cpu_percent %.3f\n", n, d / 20e9 * 100}'
}

$tmux_cmd new-session -d -x 100 -y 30 "sleep 3600"
server=$($tmux_cmd display -p '#{pid}')

# Idle at the title picture.
if [ -f "$issue/zuk3.dat" ]; then
  $tmux_cmd new-window "cd '$issue' && exec ./zuk3"
  sleep 1
  for k in Down Down Down Down Down Down Enter; do $tmux_cmd send-keys "$k"; done  # no sound
  if wait_for "press any key" 20; then
    sleep 1
    idle_cpu zuk3_title "$($tmux_cmd display -p '#{pane_pid}')"
  else
    echo "zuk3_title_idle not measured: the title picture did not show"
  fi
  $tmux_cmd kill-window
else
  echo "zuk3_title_idle not measured: $issue/zuk3.dat is missing"
fi
$tmux_cmd new-window "exec '$bench' idle '$work/results'"
sleep 2
idle_cpu bench_keypoll "$($tmux_cmd display -p '#{pane_pid}')"
$tmux_cmd kill-window

# Fades.
for kind in dense menu; do
  : > "$work/done"; rm -f "$work/done"
  t0=$(cpu_ns "$server")
  $tmux_cmd new-window "'$bench' fade $kind '$work/results'; touch '$work/done'; sleep 3600"
  n=0; while [ ! -f "$work/done" ] && [ $n -lt 400 ]; do sleep 0.05; n=$((n + 1)); done
  t1=$(cpu_ns "$server")
  awk -v k=$kind -v d=$((t1 - t0)) 'BEGIN {printf "%s_tmux_cpu_ms %.0f\n", k, d / 1e6}'
  $tmux_cmd kill-window
done
cat "$work/results"
