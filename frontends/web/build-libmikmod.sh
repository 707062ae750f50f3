#!/usr/bin/env bash
# Builds libmikmod for WebAssembly from Debian's source package, for the browser build.
#
#   frontends/web/build-libmikmod.sh OUT
#
# OUT/prefix/{include/mikmod.h,lib/libmikmod.a} is the result; a second run with it present does
# nothing. apt fetches the source package with a state of its own in OUT/apt: its deb-src entries
# are derived from this machine's apt sources (the same archives, "deb" read as "deb-src"), and
# the system's apt configuration is left as it is. The library is built with libmikmod's own
# CMake build through emcmake, with no driver that needs an operating system's audio: the
# browser front end mixes with libmikmod's software mixer for Web Audio.
set -euo pipefail

out=$(realpath -m "${1:?usage: $0 OUT}")
prefix=$out/prefix
[ -f "$prefix/lib/libmikmod.a" ] && [ -f "$prefix/include/mikmod.h" ] && exit 0

for tool in emcmake apt-get dpkg-source; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done

apt=$out/apt
mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial" "$out/src"
rm -f "$apt/sources/"*

# The machine's archives as source archives: deb822 files and one-line lists alike.
shopt -s nullglob
n=0
for file in /etc/apt/sources.list.d/*.sources; do
  n=$((n + 1))
  sed -E 's/^Types:.*/Types: deb-src/I' "$file" > "$apt/sources/$n-$(basename "$file")"
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] || continue
  n=$((n + 1))
  sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$file" > "$apt/sources/$n-$(basename "$file")"
done
if [ "$n" = 0 ]; then
  echo "$0: no apt sources on this machine to derive a deb-src entry from" >&2
  exit 1
fi

aptopts=(-q -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt/sources"
         -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
         -o "APT::Sandbox::User=$(id -un)")
echo "Fetching Debian's source package of libmikmod"
apt-get "${aptopts[@]}" update >/dev/null
version=$(dpkg-query -W -f='${source:Version}' libmikmod-dev 2>/dev/null || true)
rm -rf "$out/src"
mkdir -p "$out/src"
# The version the native build links when the archives still have it, else their newest.
( cd "$out/src" &&
  { { [ -n "$version" ] && apt-get "${aptopts[@]}" source "libmikmod=$version" >/dev/null 2>&1; } ||
    apt-get "${aptopts[@]}" source libmikmod >/dev/null; } )
source_dir=$(find "$out/src" -mindepth 1 -maxdepth 1 -type d -name 'libmikmod-*' | head -n 1)
[ -n "$source_dir" ] || { echo "$0: apt-get source gave no libmikmod folder" >&2; exit 1; }

echo "Building libmikmod for WebAssembly (the first configuration takes a few minutes)"
drivers_off=(ALSA OSS PULSE ESD NAS AF SNDIO SUNAUDIO AIX HPUX OPENAL SDL STDOUT PIPE AIFF DL)
flags=()
for d in "${drivers_off[@]}"; do flags+=("-DENABLE_$d=0"); done
# Without threads (the page has one), and the static library only (emscripten builds no shared).
emcmake cmake -S "$source_dir" -B "$out/build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
  -DENABLE_THREADS=0 -DENABLE_STATIC=0 -DENABLE_WAV=1 -DENABLE_RAW=1 "${flags[@]}" >/dev/null
cmake --build "$out/build" --target mikmod

mkdir -p "$prefix/lib" "$prefix/include"
cp "$source_dir/include/mikmod.h" "$prefix/include/"
cp "$out/build/libmikmod.a" "$prefix/lib/"
echo "libmikmod for WebAssembly: $prefix"
