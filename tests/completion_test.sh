#!/bin/bash
# Drives the bash completion function with command lines and checks what it offers.
# Usage: completion_test.sh COMPLETION_FILE
set -u
source "$1"
failures=0
# expect "WORDS..." "OFFERED": the last word is the one being completed (may be empty).
expect() {
    local line=$1 wanted=$2
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _veycall
    local got="${COMPREPLY[*]}"
    if [[ $got != "$wanted" ]]; then
        echo "FAIL: '$line' offered '$got', wanted '$wanted'"
        failures=$((failures + 1))
    fi
}
package="list info update install installurl uninstall blacklistshow blacklistadd blacklistdel blacklistclear start stop"
upgrade="probe_server get_status get_detail install install_local get_time set_time trigger_timer reload_zlog"
expect "veycall " "$package"
expect "veycall bl" "blacklistshow blacklistadd blacklistdel blacklistclear"
expect "veycall ins" "install installurl"
expect "veycall -u " "$upgrade"
expect "veycall -u ins" "install install_local"
expect "veycall -p 80 -u get" "get_status get_detail get_time"
expect "veycall -a ::1 -p 8080 st" "start stop"
expect "veycall -port 80 -u set" "set_time"
expect "veycall -" "-a -p -u -h --help --version --raw --max-time -v --verbose"
expect "veycall --r" "--raw"
expect "veycall --max-time 5 -u get" "get_status get_detail get_time"
expect "veycall --max-time " ""
expect "veycall -v --raw " "$package"
expect "veycall --v" "--version --verbose"
expect "veycall -p " ""
expect "veycall -a " ""
expect "veycall -u -p 80 " "$upgrade"
# Nothing after a command word, whether or not it takes an argument.
expect "veycall install " ""
expect "veycall -u set_time " ""
expect "veycall list " ""
expect "veycall install plugin-qos " ""
expect "veycall -h " ""
# "-a -u" makes -u the address, so the target stays the package manager.
expect "veycall -a -u " "$package"
if ((failures > 0)); then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "all completion cases passed"
