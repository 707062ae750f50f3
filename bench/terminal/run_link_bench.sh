#!/bin/sh
# zuk3 behind a slow link (see bench_link.cpp for the figures): a table for a terminal that
# answers status requests and one for a terminal that answers nothing, each for this build and,
# when given, another one (e.g. a copy of the build from before a change) run side by side.
# The machine's load goes to stderr before and after. RUNS=N sets the runs per rate (default 2).
# Usage: bench/terminal/run_link_bench.sh [BUILD_DIR] [OTHER_BUILD_DIR]   (default: build)
set -eu
build=$(cd "${1:-build}" && pwd)
issues="--issue this=$build/issue"
[ $# -gt 1 ] && issues="--issue other=$(cd "$2" && pwd)/issue $issues"
bench=$build/bench/terminal/bench_link
echo "before: $(uptime)" >&2
echo "## A terminal that answers"
"$bench" $issues --runs "${RUNS:-2}"
echo
echo "## A terminal that never answers"
"$bench" $issues --runs "${RUNS:-2}" --silent-terminal
echo "after: $(uptime)" >&2
