#!/bin/sh
# The source tarball as others get it (make distcheck): unpacked in a fresh folder away from this
# tree, it holds one folder, zuk3-VERSION/, with the files git tracks here less git's own and CI's
# script (checked when this tree is a git checkout), and nothing else; there, without git,
# `make lint` passes and `make test` builds everything and passes the whole suite.
#
#   distcheck.sh TARBALL SOURCE
set -eu

fail() { echo "distcheck: $*" >&2; exit 1; }

[ $# = 2 ] || fail "usage: distcheck.sh TARBALL SOURCE"
[ -f "$1" ] || fail "no tarball $1 (make dist makes it)"
tarball=$(realpath "$1")
source=$(cd "$2" && pwd)
name=$(basename "$tarball" .tar.gz)

dir=$(mktemp -d "${TMPDIR:-/tmp}/zukdist.XXXXXX")
trap 'rm -rf "$dir"' EXIT
tar -xzf "$tarball" -C "$dir"
[ "$(ls -A "$dir")" = "$name" ] ||
    fail "the tarball holds $(ls -A "$dir" | tr '\n' ' '), not $name/ alone"
tree=$dir/$name

if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    expected=$(git -C "$source" ls-files | grep -v -e '^\.gitignore$' -e '^\.ci/' | LC_ALL=C sort)
    found=$(cd "$tree" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
    if [ "$found" != "$expected" ]; then
        echo "$expected" > "$dir/expected"
        echo "$found" > "$dir/found"
        fail "the tarball's files differ from what git tracks (< tracked, > in the tarball):
$(diff "$dir/expected" "$dir/found" | grep '^[<>]')"
    fi
fi

echo "distcheck: $name unpacked in $tree"
cd "$tree"
make lint
make test
echo "distcheck: $name builds and passes its tests"
