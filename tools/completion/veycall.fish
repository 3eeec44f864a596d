# fish completion for veycall: options first, then a command word of the target in force (the
# package-manager commands, or the upgrade commands after -u), then nothing: every command
# argument is free text (a package name, a URL, a path or a JSON object).

# What the token being completed may be: "package" or "upgrade" (an option or a command word of
# that target), or "none" (the value of -p, -a or --max-time, or anything after the command word).
function __veycall_expects
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l target package
    set -l i 1
    while test $i -le (count $tokens)
        switch $tokens[$i]
            case '-p*' '-a*' --max-time
                set i (math $i + 2)
                continue
            case '-u*'
                set target upgrade
            case --raw -v --verbose
            case '*'
                echo none
                return
        end
        set i (math $i + 1)
    end
    if test $i -gt (math (count $tokens) + 1)
        echo none
    else
        echo $target
    end
end

complete -c veycall -f
complete -c veycall -n 'test (__veycall_expects) = package' -a 'list info update install installurl uninstall blacklistshow blacklistadd blacklistdel blacklistclear start stop'
complete -c veycall -n 'test (__veycall_expects) = upgrade' -a 'probe_server get_status get_detail install install_local get_time set_time trigger_timer reload_zlog'
set -l __veycall_options 'not test (__veycall_expects) = none'
complete -c veycall -n $__veycall_options -s a -r -d 'address of the service'
complete -c veycall -n $__veycall_options -s p -r -d 'port of the service'
complete -c veycall -n $__veycall_options -s u -d 'the upgrade service'
complete -c veycall -n $__veycall_options -s h -l help -d 'show the help text'
complete -c veycall -n $__veycall_options -l version -d 'show the version'
complete -c veycall -n $__veycall_options -l raw -d 'print the reply as sent'
complete -c veycall -n $__veycall_options -l max-time -r -d 'bound the run, in seconds'
complete -c veycall -n $__veycall_options -s v -l verbose -d 'trace the exchange on standard error'
