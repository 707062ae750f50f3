#!/bin/sh
# zuk3 --help and --version answer on standard output and end with status 0, before the program
# looks for a terminal or an issue folder. setsid takes the controlling terminal away, so a zuk3
# that started the magazine instead would end with status 1 (no terminal).
zuk3=$1
fail() { echo "zuk3 $*"; exit 1; }

help=$(setsid -w "$zuk3" --help </dev/null) || fail "--help ended with status $?"
for word in zuk3.dat zuk3.gdm GUS.MSE SB1X.MSE SB2X.MSE SBPRO.MSE SB16.MSE PAS.MSE build/issue/ \
            Enter Esc PgUp Home Ctrl-C Mouse "right click" "mouse on"; do
    case $help in *"$word"*) ;; *) fail "--help does not mention $word" ;; esac
done
[ "$(setsid -w "$zuk3" -h </dev/null)" = "$help" ] || fail "-h is not --help"

version=$(setsid -w "$zuk3" --version </dev/null) || fail "--version ended with status $?"
case $version in "zuk3 "[0-9]*) ;; *) fail "--version printed \"$version\"" ;; esac

# A command line zuk3 does not know: one line on standard error pointing at --help, EX_USAGE (64),
# and the magazine never starts.
for args in "--bogus" "--window --terminal" "--aspect=16:9"; do
    # shellcheck disable=SC2086
    error=$(setsid -w "$zuk3" $args 2>&1 >/dev/null </dev/null)
    status=$?
    [ $status = 64 ] || fail "$args ended with status $status, not 64"
    case $error in "zuk3: "*"; try 'zuk3 --help'") ;; *) fail "$args printed \"$error\"" ;; esac
done
for code in "  0 " "  1 " "  2-106 " "  64 " "  255 " "  128+N "; do
    case $help in *"
$code"*) ;; *) fail "--help does not list exit status '$code'" ;; esac
done
