#!/bin/sh
# zuk3 --help and --version answer on standard output and end with status 0, before the program
# looks for a terminal or an issue folder. setsid takes the controlling terminal away, so a zuk3
# that started the magazine instead would end with status 1 (no terminal).
zuk3=$1
fail() { echo "zuk3 $*"; exit 1; }

help=$(setsid -w "$zuk3" --help </dev/null) || fail "--help ended with status $?"
for word in zuk3.dat zuk3.gdm GUS.MSE SB1X.MSE SB2X.MSE SBPRO.MSE SB16.MSE PAS.MSE build/issue/ \
            Enter Esc PgUp Home Ctrl-C; do
    case $help in *"$word"*) ;; *) fail "--help does not mention $word" ;; esac
done
[ "$(setsid -w "$zuk3" -h </dev/null)" = "$help" ] || fail "-h is not --help"

version=$(setsid -w "$zuk3" --version </dev/null) || fail "--version ended with status $?"
case $version in "zuk3 "[0-9]*) ;; *) fail "--version printed \"$version\"" ;; esac
