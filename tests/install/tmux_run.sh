# ReachesSetup DIR COMMAND ISSUE: runs the shell command COMMAND, which starts zuk3, in DIR in a
# private tmux pane; waits for the sound setup's first dialog and checks that zuk3's current
# folder is ISSUE; then Esc ends the magazine, which must exit with status 0. Exits 77 without
# tmux.
ReachesSetup() {
    command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }
    socket=$(mktemp -u /tmp/zuktmux.XXXXXX)
    tmux="env -u TMUX tmux -S $socket -f /dev/null"
    $tmux new-session -d -x 100 -y 30 -c "$1" "$2; echo status=\$?; exec sleep 600" ||
        fail "tmux did not start"
    shell=$($tmux display -p '#{pane_pid}')
    screen=
    for _ in $(seq 200); do
        screen=$($tmux capture-pane -p)
        case $screen in *"Select Sound Card"*) break ;; esac
        sleep 0.05
    done
    child=$(cat "/proc/$shell/task/$shell/children")
    folder=$(readlink "/proc/${child% }/cwd")
    $tmux send-keys Escape
    for _ in $(seq 200); do
        ended=$($tmux capture-pane -p)
        case $ended in *status=*) break ;; esac
        sleep 0.05
    done
    $tmux kill-server
    case $screen in *"Select Sound Card"*) ;; *) fail "no sound setup; the pane shows:
$screen" ;; esac
    [ "$folder" = "$3" ] || fail "zuk3 ran in '$folder', not in $3"
    case $ended in *status=0*) ;; *) fail "zuk3 did not end with status 0; the pane shows:
$ended" ;; esac
}
