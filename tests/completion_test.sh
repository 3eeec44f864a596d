#!/bin/bash
# Drives one shell's completion for veycall in that real shell and checks what it offers: bash
# (with bash-completion) and zsh interactively through tmux, fish through `complete -C`. The
# command words come from the program's own tables, and the descriptions (zsh and fish show them)
# from the help text's golden file, so that the lists cannot drift apart. The shells run in a
# folder that holds two files, and know one host name, veycall-device, each in its own way.
# Usage: completion_test.sh bash|zsh|fish COMPLETION_FILE COMMAND_WORDS_PROGRAM HELP_TEXT
set -uo pipefail
shell=$1
file=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
words=$("$3")
package=$(sed -n 's/^veyipk: //p' <<<"$words")
upgrade=$(sed -n 's/^upgrade: //p' <<<"$words")
options=$(sed -n 's/^options: //p' <<<"$words")
help_text=$4
work=$(mktemp -d)
session="veycall-completion-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/files" "$work/.ssh"
touch "$work/files/alpha.ipk" "$work/files/beta.conf"
mkdir -p "$work/spaced"
touch "$work/spaced/with space.ipk"
printf '127.0.0.1\tveycall-device\n' >"$work/hosts"
echo "veycall-device ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIDu" >"$work/.ssh/known_hosts"

# The help text's description of each word of a section (options, package or upgrade), as
# "WORD<TAB>DESCRIPTION" lines. Descriptions start in column 25, in column 24 for the upgrade
# commands; one too long for its line stands alone on the next.
help_descriptions() {
    awk -v want="$1" '
        /^OPTION:/ { section = "options"; next }
        /^cmd for veyipk:/ { section = "package"; next }
        /^cmd for upgrade:/ { section = "upgrade"; next }
        /^e\.g\./ { section = ""; next }
        section != want { next }
        /^                    / { sub(/^ +/, ""); print word "\t" $0; next }
        {
            column = section == "upgrade" ? 24 : 25
            word = $1
            if (substr($0, column - 1, 1) == " ") print word "\t" substr($0, column)
        }' "$help_text"
}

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
        tmux new-session -d -s "$session" -x 200 -y 50 -c "$work/files" \
            "env -i HOME=$work HOSTFILE=$work/hosts TERM=xterm PATH=/usr/bin:/bin bash --norc --noprofile"
        setup="PS1='% '; bind 'set show-all-if-ambiguous on'; source /usr/share/bash-completion/bash_completion; source '$file'"
    else
        mkdir -p "$work/functions"
        cp "$file" "$work/functions/_veycall"
        tmux new-session -d -s "$session" -x 200 -y 50 -c "$work/files" \
            "env -i HOME=$work TERM=xterm PATH=/usr/bin:/bin zsh -f"
        setup="PS1='%% '; unsetopt listambiguous; fpath=('$work/functions' \$fpath); autoload -Uz compinit; compinit -u -D"
        setup+="; zstyle ':completion:*' hosts veycall-device"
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

# The screen after typing line and one Tab in the interactive shell, blank lines and the "#" mark
# left out. One Tab lists the candidates (set up so in both shells), or puts the only one in the
# line. The shell takes keys in order: once the "#" typed after it shows, the Tab has been done.
after_tab() {
    tmux send-keys -t "$session" C-u "clear" Enter
    wait_for_empty_prompt || echo "(the screen did not clear)"
    tmux send-keys -t "$session" -l "$1"
    tmux send-keys -t "$session" Tab
    tmux send-keys -t "$session" -l "#"
    wait_for_pane '^% .*#$' || echo "(no prompt after Tab)"
    tmux capture-pane -t "$session" -p | sed '/^$/d; s/#$//'
}

# What the shell shows for a line, one candidate a line, with its description after a tab where
# the shell shows one: the listed candidates, or the one it put in the line.
listed() {
    local line=$1
    if [ "$shell" = fish ]; then
        (cd "$work/files" && HOME=$work fish --no-config -c "source '$file'; complete -C '$line'")
        return
    fi
    local pane listing prompt
    pane=$(after_tab "$line")
    listing=$(grep -v '^% ' <<<"$pane")
    if [ -n "$listing" ]; then
        # zsh: "WORD [WORD] -- DESCRIPTION" (words of one description share a line); else words.
        awk '{
            split($0, parts, / -- /)
            n = split(parts[1], words, " ")
            for (i = 1; i <= n; i++) print words[i] (2 in parts ? "\t" parts[2] : "")
        }' <<<"$listing"
    else
        prompt=$(grep '^% ' <<<"$pane" | tail -1)
        prompt=${prompt#% }
        [ "${prompt% }" != "$line" ] && [ "${#prompt}" -gt "${#line}" ] && echo "${prompt% }" | awk '{print $NF}'
    fi
    tmux send-keys -t "$session" C-u
}

# The words the shell offers for a line.
offered() { listed "$1" | cut -f1; }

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

# Each candidate's description is the help text's, where the shell shows descriptions.
expect_descriptions() {  # LINE SECTION
    [ "$shell" = bash ] && return
    local got wanted
    got=$(listed "$1" | sort)
    wanted=$(help_descriptions "$2" | sort)
    if [ "$got" != "$wanted" ]; then
        echo "FAIL ($shell): '$1' described as"
        echo "$got"
        echo "wanted (the help text's words):"
        echo "$wanted"
        failures=$((failures + 1))
    fi
}

# The options that the help text has (-a, -p, -u, -h) carry its words, --help those of -h; the
# others carry a description of their own.
expect_option_descriptions() {
    [ "$shell" = bash ] && return
    local word description wanted
    while IFS=$'\t' read -r word description; do
        wanted=$(help_descriptions options | awk -F'\t' -v w="${word/#--help/-h}" '$1 == w { print $2 }')
        if [ -z "$description" ] || { [ -n "$wanted" ] && [ "$description" != "$wanted" ]; }; then
            echo "FAIL ($shell): option $word described as '$description', wanted '${wanted:-a description}'"
            failures=$((failures + 1))
        fi
    done < <(listed "veycall -")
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
# Options already given are not offered again, aliases counted; -a and -p stay; -h, --help and
# --version only first.
expect "veycall -v -" "-a -p -u --raw --max-time --doctor --json --device-clock"
expect "veycall --verbose -u --raw -" "-a -p --max-time --doctor --json --device-clock"
expect "veycall -a ::1 -p 80 --max-time 3 -" "-a -p -u --raw -v --verbose --doctor --json --device-clock"
expect "veycall -upgrade -" "-a -p --raw --max-time -v --verbose --doctor --json --device-clock"
expect "veycall --json -" "-a -p -u --raw --max-time -v --verbose --doctor --device-clock"
# --doctor takes the place of the command word: options alone after it.
expect "veycall --doctor -" "-a -p -u --raw --max-time -v --verbose --device-clock --json"
expect "veycall --device-clock -" "-a -p -u --raw --max-time -v --verbose --doctor --json"
expect "veycall --doctor --json -" "-a -p -u --raw --max-time -v --verbose --device-clock"
expect "veycall -v --doctor -" "-a -p -u --raw --max-time --device-clock --json"
expect "veycall --doctor " ""
expect "veycall -u --doctor " ""
# File names after the commands that take a path or URL, host names after -a.
expect "veycall installurl " "alpha.ipk beta.conf"
expect "veycall -u install_local " "alpha.ipk beta.conf"
expect "veycall -u -v reload_zlog a" "alpha.ipk"
expect "veycall -a veycall-d" "veycall-device"
expect "veycall -u -a veycall-d" "veycall-device"
# Other values and command arguments are free text: nothing is offered.
expect "veycall -p " ""
expect "veycall --max-time " ""
expect "veycall install " ""
expect "veycall -u installurl " ""
expect "veycall installurl a b" ""
expect "veycall -u set_time " ""
expect "veycall -h " ""
expect "veycall --version -" ""
# "-a -u" makes -u the address, so the target stays the package manager.
expect "veycall -a -u " "$package"
# A file name with a blank: offered whole and quoted, with no prefix, an escaped one and a quoted
# one. bash and zsh put it in the line; fish lists it as it is.
expect_whole() {  # LINE WANTED: the line after one Tab (bash, zsh), or the candidate (fish)
    local got
    if [ "$shell" = fish ]; then
        got=$(offered "$1")
    else
        got=$(after_tab "$1" | grep '^% ' | tail -1)
        got=${got#% }
        tmux send-keys -t "$session" C-u
    fi
    if [ "$got" != "$2" ]; then
        echo "FAIL ($shell): '$1' gave '$got', wanted '$2'"
        failures=$((failures + 1))
    fi
}
if [ "$shell" = fish ]; then
    expect_whole "veycall installurl ../spaced/" "../spaced/with space.ipk"
    expect_whole 'veycall installurl ../spaced/with\ sp' "../spaced/with space.ipk"
    expect_whole 'veycall -u install_local "../spaced/with sp' "../spaced/with space.ipk"
else
    expect_whole "veycall installurl ../spaced/" 'veycall installurl ../spaced/with\ space.ipk '
    expect_whole 'veycall installurl ../spaced/with\ sp' 'veycall installurl ../spaced/with\ space.ipk '
    expect_whole 'veycall -u install_local "../spaced/with sp' 'veycall -u install_local "../spaced/with space.ipk" '
fi
expect_descriptions "veycall " package
expect_descriptions "veycall -u " upgrade
expect_option_descriptions
if ((failures > 0)); then
    echo "$failures $shell completion case(s) failed"
    exit 1
fi
echo "all $shell completion cases passed"
