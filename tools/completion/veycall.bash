# bash completion for veycall: options first, then a command word of the target in force (the
# package-manager commands, or the upgrade commands after -u), then the command's argument: a
# file name for the commands that take a path or URL (installurl, install_local, reload_zlog),
# nothing for the others (a package name or a JSON object is free text). Host names after -a.
# An option already given is not offered again (-v and --verbose count as one); -a and -p may be
# given again, the last one counting. -h, --help and --version are offered only first, and
# nothing follows them. --doctor takes the place of the command word: after it, options alone.
#
# bash-completion takes the words apart, quotes and escapes as the shell does, with colons kept
# inside a word (an IPv6 address such as ::1 stays whole); file names come from its _filedir, so
# that a name with blanks is offered whole and quoted, after an escaped or quoted prefix too.
_veycall() {
    local cur prev words cword
    _init_completion -n : || return
    local last=$cword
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
            --device-clock) given+="--device-clock " ;;
            -h* | --help | --version) return 0 ;;
            *)
                # The command word; the current word is its argument when it stands right after.
                local takesPath=" installurl "
                ((upgrade)) && takesPath=" install_local reload_zlog "
                if ((i == last - 1 && !doctor)) && [[ $takesPath == *" $word "* ]]; then
                    if [[ $cur == [\"\']* ]]; then
                        # Inside an opened quote the name goes on as typed, blanks and all, and
                        # readline closes the quote; _filedir would escape it as if unquoted.
                        local IFS=$'\n'
                        compopt -o filenames
                        COMPREPLY=($(compgen -f -- "${cur:1}"))
                    else
                        _filedir
                    fi
                fi
                return 0
                ;;
        esac
        ((i++))
    done
    # i passed the current word: it is the value of -p, -a or --max-time.
    if ((i > last)); then
        if [[ ${words[i - 2]} == -a* ]]; then
            COMPREPLY=($(compgen -A hostname -- "$cur"))
            __ltrim_colon_completions "$cur"
        fi
        return 0
    fi
    if [[ $cur == -* ]]; then
        local options="-a -p" option
        ((i == 1)) && options+=" -h --help --version"
        for option in -u --raw --max-time -v --verbose --doctor --json --device-clock; do
            [[ $given == *" $option "* ]] || options+=" $option"
        done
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
