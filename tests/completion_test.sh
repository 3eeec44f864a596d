#!/bin/bash
# Drives one shell's completion for veycall in that real shell and checks what it offers: bash
# (with bash-completion) and zsh interactively through tmux, fish through `complete -C`. The
# command words come from the program's own tables, so that the lists cannot drift apart.
# Usage: completion_test.sh bash|zsh|fish COMPLETION_FILE COMMAND_WORDS_PROGRAM
set -uo pipefail
shell=$1
file=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
words=$("$3")
package=$(sed -n 's/^veyipk: //p' <<<"$words")
upgrade=$(sed -n 's/^upgrade: //p' <<<"$words")
options="-a -p -u -h --help --version --raw --max-time -v --verbose"
work=$(mktemp -d)
session="veycall-completion-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null; rm -rf "$work"' EXIT

# The words of a list, sorted, on one line.
sorted() { tr ' ' '\n' <<<"$*" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'; }
# Those of list that start with prefix.
starting() {
    local prefix=$1 word out=""
    shift
    for word in $*; do [[ $word == "$prefix"* ]] && out+=" $word"; done
    echo "$out"
}

start_interactive() {
    local setup
    if [ "$shell" = bash ]; then
        tmux new-session -d -s "$session" -x 200 -y 50 "env -i HOME=$work TERM=xterm PATH=/usr/bin:/bin bash --norc --noprofile"
        setup="PS1='% '; bind 'set show-all-if-ambiguous on'; source /usr/share/bash-completion/bash_completion; source '$file'"
    else
        mkdir -p "$work/functions"
        cp "$file" "$work/functions/_veycall"
        tmux new-session -d -s "$session" -x 200 -y 50 "env -i HOME=$work TERM=xterm PATH=/usr/bin:/bin zsh -f"
        setup="PS1='%% '; unsetopt listambiguous; fpath=('$work/functions' \$fpath); autoload -Uz compinit; compinit -u -D"
    fi
    # The shell is ready once it has run the setup and printed what the echo computes.
    tmux send-keys -t "$session" -l "$setup; echo ready\$((6 * 7))"
    tmux send-keys -t "$session" Enter
    wait_for_pane '^ready42$' || { echo "FAIL ($shell): the shell did not start"; exit 1; }
}

# Waits, for 20 s at most, until the pane holds nothing but the prompt: what is typed next goes
# after it, not into the terminal ahead of it.
wait_for_empty_prompt() {
    local _
    for _ in $(seq 200); do
        [ "$(tmux capture-pane -t "$session" -p | sed '/^$/d')" = "%" ] && return 0
        sleep 0.1
    done
    return 1
}

# Waits, for 20 s at most, until a line of the pane matches the pattern.
wait_for_pane() {
    local _
    for _ in $(seq 200); do
        tmux capture-pane -t "$session" -p | grep -q -- "$1" && return 0
        sleep 0.1
    done
    return 1
}

# What the shell offers for a line: the listed candidates, or the one it put in the line.
offered() {
    local line=$1
    if [ "$shell" = fish ]; then
        fish --no-config -c "source '$file'; complete -C '$line'" | cut -f1
        return
    fi
    tmux send-keys -t "$session" C-u "clear" Enter
    wait_for_empty_prompt || echo "(the screen did not clear)"
    # One Tab lists the candidates (set up so in both shells), or puts the only one in the line.
    # The shell takes keys in order: once the "#" typed after it shows, the Tab has been done.
    tmux send-keys -t "$session" -l "$line"
    tmux send-keys -t "$session" Tab
    tmux send-keys -t "$session" -l "#"
    wait_for_pane '^% .*#$' || echo "(no prompt after Tab)"
    local pane listing prompt
    pane=$(tmux capture-pane -t "$session" -p | sed '/^$/d; s/#$//')
    listing=$(grep -v '^% ' <<<"$pane")
    if [ -n "$listing" ]; then
        echo "$listing"
    else
        prompt=$(grep '^% ' <<<"$pane" | tail -1)
        prompt=${prompt#% }
        [ "${prompt% }" != "$line" ] && [ "${#prompt}" -gt "${#line}" ] && echo "${prompt% }" | awk '{print $NF}'
    fi
    tmux send-keys -t "$session" C-u
}

failures=0
expect() {  # LINE OFFERED
    local got wanted
    got=$(sorted "$(offered "$1")")
    wanted=$(sorted "$2")
    if [ "$got" != "$wanted" ]; then
        echo "FAIL ($shell): '$1' offered '$got', wanted '$wanted'"
        failures=$((failures + 1))
    fi
}

[ "$shell" = fish ] || start_interactive
expect "veycall " "$package"
expect "veycall -u " "$upgrade"
expect "veycall bl" "$(starting bl "$package")"
expect "veycall -u ins" "$(starting ins "$upgrade")"
expect "veycall -p 80 -u get" "$(starting get "$upgrade")"
# Colons in an address do not cut the line into other words.
expect "veycall -a ::1 -p 8080 st" "$(starting st "$package")"
expect "veycall -a ::1 " "$package"
expect "veycall -a [fe80::1%eth0] -u " "$upgrade"
expect "veycall -port 80 -u set" "set_time"
expect "veycall -" "$options"
expect "veycall --r" "--raw"
expect "veycall -v --max-time 5 -u get_t" "get_time"
# Values and command arguments are free text: nothing is offered.
expect "veycall -p " ""
expect "veycall -a " ""
expect "veycall --max-time " ""
expect "veycall install " ""
expect "veycall -u set_time " ""
expect "veycall -h " ""
# "-a -u" makes -u the address, so the target stays the package manager.
expect "veycall -a -u " "$package"
if ((failures > 0)); then
    echo "$failures $shell completion case(s) failed"
    exit 1
fi
echo "all $shell completion cases passed"
