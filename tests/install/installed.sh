#!/bin/sh
# What a user of an installed zuk3 meets, in a tree that `cmake --install --prefix ROOT` made.
#
#   installed.sh install BUILD ROOT     install BUILD into ROOT (the fixture of the others)
#   installed.sh files ROOT             the tree holds exactly the installed files
#   installed.sh desktop ROOT           the desktop entry passes desktop-file-validate
#   installed.sh appstream ROOT         the AppStream metadata passes appstreamcli validate
#   installed.sh man ROOT               man renders the manual page without a warning
#   installed.sh release ROOT           the program, the manual page, the AppStream metadata and
#                                       the changelog name the build's version; the metainfo and
#                                       the copyright file name the licences, the latter with
#                                       their texts
#   installed.sh home ROOT              zuk3 started in an empty home folder reaches the setup,
#                                       and reads the issue in the current folder when it holds one
#   installed.sh source SOURCE PROGRAM  PROGRAM started from the source tree's top (where it is
#                                       found by a relative path) reaches the setup
#
# The build's install places come from the environment: ZUK_BINDIR and ZUK_DATADIR (under the
# prefix), ZUK_APP_ID, the desktop entry's and the metadata's name, and ZUK_VERSION, the
# project's version. Exit status 77 (skipped)
# when a tool a check needs is not installed.
set -u
. "$(dirname "$0")/tmux_run.sh"

fail() { echo "$*"; exit 1; }
need() { command -v "$1" >/dev/null 2>&1 || { echo "$1 is not installed"; exit 77; }; }

mode=$1
root=${2:-}
desktop=share/applications/${ZUK_APP_ID:-}.desktop
metainfo=share/metainfo/${ZUK_APP_ID:-}.metainfo.xml
case $mode in
install)
    rm -rf "$3" && cmake --install "$2" --prefix "$3" >/dev/null || fail "cmake --install failed"
    ;;
files)
    expected="$ZUK_BINDIR/zuk3
$desktop
$metainfo
share/doc/zuk3/changelog.gz
share/doc/zuk3/copyright
share/man/man6/zuk3.6.gz"
    for name in GUS.MSE PAS.MSE SB16.MSE SB1X.MSE SB2X.MSE SBPRO.MSE zuk3.dat zuk3.gdm; do
        expected="$expected
$ZUK_DATADIR/$name"
    done
    for size in 16 22 24 32 48 64 128 256; do
        expected="$expected
share/icons/hicolor/${size}x$size/apps/zuk3.png"
    done
    found=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
    expected=$(echo "$expected" | LC_ALL=C sort)
    [ "$found" = "$expected" ] || fail "the installed files differ:
$(echo "$expected" > "$root.expected"; echo "$found" | diff "$root.expected" -)"
    # The desktop entry opens the window.
    grep -qx "Exec=.*/$ZUK_BINDIR/zuk3 --window" "$root/$desktop" ||
        fail "the desktop entry does not start zuk3 --window"
    ;;
desktop)
    need desktop-file-validate
    desktop-file-validate "$root/$desktop" ||
        fail "desktop-file-validate found faults"
    ;;
appstream)
    need appstreamcli
    appstreamcli validate --no-net --pedantic "$root/$metainfo" || fail "appstreamcli found faults"
    ;;
man)
    need man
    page=$root/share/man/man6/zuk3.6.gz
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns: $warnings"
    text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
    for heading in NAME SYNOPSIS OPTIONS KEYS MOUSE FILES "DRIVER FILES" ENVIRONMENT "EXIT STATUS"; do
        echo "$text" | grep -qx "$heading" || fail "the manual page has no $heading"
    done
    for line in "zuk3 - ZUK issue #3, a text-mode electronic magazine of 1996" \
                "ZUK3 MUSIC DRIVER 1" "64     A command line zuk3 does not know."; do
        echo "$text" | grep -qF -- "$line" || fail "the manual page does not say: $line"
    done
    ;;
release)
    need man
    [ "$("$root/$ZUK_BINDIR/zuk3" --version)" = "zuk3 $ZUK_VERSION" ] ||
        fail "zuk3 --version does not say zuk3 $ZUK_VERSION"
    MANWIDTH=80 man -l "$root/share/man/man6/zuk3.6.gz" 2>/dev/null | tail -n 1 |
        grep -q "^zuk3 $ZUK_VERSION " || fail "the manual page is not that of zuk3 $ZUK_VERSION"
    newest=$(grep -m 1 -o '<release version="[^"]*"' "$root/$metainfo")
    [ "$newest" = "<release version=\"$ZUK_VERSION\"" ] ||
        fail "the AppStream metadata's newest release is not $ZUK_VERSION: $newest"
    licences="MIT AND CC-BY-4.0 AND CC-BY-SA-4.0"
    grep -q "<project_license>$licences</project_license>" "$root/$metainfo" ||
        fail "the AppStream metadata does not name the licences"
    gzip -dc "$root/share/doc/zuk3/changelog.gz" | head -n 1 | grep -q "^zuk3 ($ZUK_VERSION) " ||
        fail "the changelog's newest entry is not $ZUK_VERSION"
    # Each licence as a stand-alone paragraph of the copyright file: its name, then its text.
    for licence in MIT CC-BY-4.0 CC-BY-SA-4.0 CC0-1.0; do
        awk -v name="$licence" 'start && /^ ./ { found = 1 } { start = 0 }
            /^License: / && previous == "" && $2 == name { start = 1 } { previous = $0 }
            END { exit !found }' "$root/share/doc/zuk3/copyright" ||
            fail "the copyright file has no text of $licence"
    done
    ;;
home)
    home=$(mktemp -d /tmp/zukhome.XXXXXX)
    trap 'rm -rf "$home"' EXIT
    zuk3="HOME='$home' '$root/$ZUK_BINDIR/zuk3'"
    ReachesSetup "$home" "$zuk3" "$(cd "$root/$ZUK_DATADIR" && pwd -P)"
    [ -z "$(ls -A "$home")" ] || fail "zuk3 wrote into the home folder: $(ls -A "$home")"
    # A folder with a copy of the issue (its data file named as on a DOS disk, beside a FIFO and
    # a folder whose names differ from it only in letter case) comes first.
    mkdir "$home/copy" && cp "$root/$ZUK_DATADIR/"* "$home/copy/" &&
        mv "$home/copy/zuk3.dat" "$home/copy/ZUK3.DAT" && mkfifo "$home/copy/zuk3.DAT" &&
        mkdir "$home/copy/Zuk3.dat" || fail "cannot copy the issue"
    ReachesSetup "$home/copy" "$zuk3" "$(cd "$home/copy" && pwd -P)"
    ;;
source)
    ReachesSetup "$root" "'$3'" "$(cd "$(dirname "$root/$3")" && pwd -P)"
    ;;
*)
    fail "unknown check $mode"
    ;;
esac
