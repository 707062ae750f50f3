#!/bin/sh
# zuk3's key, Ctrl-C and start-up latency, on a pseudo-terminal of its own and through a private
# tmux server (escape-time 10); see bench_latency.cpp for what each figure is. The machine's load
# goes to stderr before and after, the figures to stdout. Takes about 9 minutes.
# Usage: bench/latency/run_bench.sh [BUILD_DIR] [bench_latency options...]   (default: build)
set -eu
build=$(cd "${1:-build}" && pwd)
[ $# -gt 0 ] && shift
echo "before: $(uptime)" >&2
"$build/bench/latency/bench_latency" --issue "$build/issue" "$@"
echo "after: $(uptime)" >&2
