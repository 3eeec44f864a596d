# bash completion for veycall: options first, then a command word of the target in force (the
# package-manager commands, or the upgrade commands after -u), then the command's argument: a
# file name for the commands that take a path or URL (installurl, install_local, reload_zlog),
# nothing for the others (a package name or a JSON object is free text). Host names after -a.
# An option already given is not offered again (-v and --verbose count as one); -a and -p may be
# given again, the last one counting. -h, --help and --version are offered only first, and
# nothing follows them. --doctor takes the place of the command word: after it, options alone;
# --json is offered only after --doctor.
#
# The words are taken from the line itself, not from COMP_WORDS: bash splits words at colons,
# which would cut an IPv6 address such as ::1 into pieces.
_veycall() {
    local line=${COMP_LINE:0:COMP_POINT}
    local -a words
    read -r -a words <<<"$line"
    [[ -z $line || $line == *[[:space:]] ]] && words+=("")
    local cur=${words[${#words[@]} - 1]}
    local last=$((${#words[@]} - 1))
    local upgrade=0 doctor=0 i=1 word given=" "
    COMPREPLY=()
    while ((i < last)); do
        word=${words[i]}
        case $word in
            -p* | -a* | --max-time) given+="$word "; ((i += 2)); continue ;;
            -u*) upgrade=1; given+="-u " ;;
            --raw) given+="--raw " ;;
            -v | --verbose) given+="-v --verbose " ;;
            --doctor) doctor=1; given+="--doctor " ;;
            --json) given+="--json " ;;
            -h* | --help | --version) return 0 ;;
            *)
                # The command word; the current word is its argument when it stands right after.
                local takesPath=" installurl "
                ((upgrade)) && takesPath=" install_local reload_zlog "
                if ((i == last - 1 && !doctor)) && [[ $takesPath == *" $word "* ]]; then
                    compopt -o filenames 2>/dev/null
                    COMPREPLY=($(compgen -f -- "$cur"))
                fi
                return 0
                ;;
        esac
        ((i++))
    done
    # i passed the current word: it is the value of -p, -a or --max-time.
    if ((i > last)); then
        [[ ${words[i - 2]} == -a* ]] && COMPREPLY=($(compgen -A hostname -- "$cur"))
        return 0
    fi
    if [[ $cur == -* ]]; then
        local options="-a -p" option
        ((i == 1)) && options+=" -h --help --version"
        for option in -u --raw --max-time -v --verbose --doctor; do
            [[ $given == *" $option "* ]] || options+=" $option"
        done
        ((doctor)) && [[ $given != *" --json "* ]] && options+=" --json"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif ((doctor)); then
        return 0
    elif ((upgrade)); then
        COMPREPLY=($(compgen -W "probe_server get_status get_detail install install_local get_time
            set_time trigger_timer reload_zlog" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "list info update install installurl uninstall blacklistshow
            blacklistadd blacklistdel blacklistclear start stop" -- "$cur"))
    fi
}
complete -F _veycall veycall
