# bash completion for veycall: options first, then a command word of the target in force (the
# package-manager commands, or the upgrade commands after -u), then nothing: every command
# argument is free text (a package name, a URL, a path or a JSON object).
#
# The words are taken from the line itself, not from COMP_WORDS: bash splits words at colons,
# which would cut an IPv6 address such as ::1 into pieces.
_veycall() {
    local line=${COMP_LINE:0:COMP_POINT}
    local -a words
    read -r -a words <<<"$line"
    [[ -z $line || $line == *[[:space:]] ]] && words+=("")
    local cur=${words[${#words[@]} - 1]}
    local upgrade=0 i=1 word
    COMPREPLY=()
    while ((i < ${#words[@]} - 1)); do
        word=${words[i]}
        case $word in
            -p* | -a* | --max-time) ((i += 2)); continue ;;
            -u*) upgrade=1 ;;
            --raw | -v | --verbose) ;;
            *) return 0 ;;  # -h, --help, --version, or the command word is already there
        esac
        ((i++))
    done
    # i passed the current word: it is the value of -p, -a or --max-time.
    ((i > ${#words[@]} - 1)) && return 0
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-a -p -u -h --help --version --raw --max-time -v --verbose" -- "$cur"))
    elif ((upgrade)); then
        COMPREPLY=($(compgen -W "probe_server get_status get_detail install install_local get_time
            set_time trigger_timer reload_zlog" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "list info update install installurl uninstall blacklistshow
            blacklistadd blacklistdel blacklistclear start stop" -- "$cur"))
    fi
}
complete -F _veycall veycall
