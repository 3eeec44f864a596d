# fish completion for veycall: options first, then a command word of the target in force (the
# package-manager commands, or the upgrade commands after -u), then the command's argument: a
# file name for the commands that take a path or URL (installurl, install_local, reload_zlog),
# nothing for the others (a package name or a JSON object is free text). Host names after -a.
# An option already given is not offered again (-v and --verbose count as one); -a and -p may be
# given again, the last one counting. -h, --help and --version are offered only first, and
# nothing follows them. --doctor takes the place of the command word: after it, options alone.
# The descriptions are the help text's, where it has one.

# What the token being completed may be: "package" or "upgrade" (an option or a command word of
# that target), "options" (an option alone: --doctor was given), "address" (the value of -a), "file" (the argument of a command that takes a path
# or URL), or "none" (any other value or argument, or anything after -h, --help or --version).
# With an option name, tells instead whether that option has been given (status 0 if so).
function __veycall_expects
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l target package
    set -l given
    set -l i 1
    set -l state
    while test $i -le (count $tokens)
        set -l token $tokens[$i]
        switch $token
            case '-p*' '-a*' --max-time
                set -a given $token
                set i (math $i + 2)
                continue
            case '-u*'
                set target upgrade
                set -a given -u
            case --raw
                set -a given --raw
            case -v --verbose
                set -a given -v --verbose
            case --doctor
                set -a given --doctor
            case --json
                set -a given --json
            case --device-clock
                set -a given --device-clock
            case '-h*' --help --version
                set state none
                break
            case '*'
                set state none
                if test $i -eq (count $tokens); and not contains -- --doctor $given
                    switch $target:$token
                        case package:installurl upgrade:install_local upgrade:reload_zlog
                            set state file
                    end
                end
                break
        end
        set i (math $i + 1)
    end
    if test -z "$state"
        if test $i -gt (math (count $tokens) + 1)
            if string match -q -- '-a*' $tokens[-1]
                set state address
            else
                set state none
            end
        else if contains -- --doctor $given
            set state options
        else
            set state $target
        end
    end
    if set -q argv[1]
        test $state != none; and contains -- $argv[1] $given
        return
    end
    echo $state
end

# Whether an option may be offered: where options stand, and not given yet.
function __veycall_offers
    set -l state (__veycall_expects)
    contains -- $state package upgrade options; or return 1
    for option in $argv
        __veycall_expects $option; and return 1
    end
    return 0
end

# Whether nothing has been given yet: -h, --help and --version stand alone.
function __veycall_first
    test (count (commandline -opc)) -eq 1
end

complete -c veycall -f
complete -c veycall -n 'test (__veycall_expects) = file' -F

# The command words of a target, each with the help text's description: TARGET WORD:TEXT...
function __veycall_words
    for word_and_text in $argv[2..-1]
        set -l parts (string split -m 1 : $word_and_text)
        complete -c veycall -n "test (__veycall_expects) = $argv[1]" -a $parts[1] -d $parts[2]
    end
end
__veycall_words package \
    'list:list all installed packages' \
    'info:show package info' \
    'update:update package repo' \
    'install:install a package' \
    'installurl:install a package from URL' \
    'uninstall:uninstall a package' \
    'blacklistshow:show black list' \
    'blacklistadd:add a package to black list' \
    'blacklistdel:del a package in black list' \
    'blacklistclear:del all package in black list' \
    'start:start a package plugin' \
    'stop:stop a package plugin'
__veycall_words upgrade \
    'probe_server:update package repo' \
    'get_status:show package info' \
    'get_detail:show package detail info' \
    'install:install a package' \
    'install_local:install a package from URL for local file' \
    'get_time:get autoupgrade time, hour and minute' \
    'set_time:set the autoupgrade time, hour and minute(optional)' \
    'trigger_timer:trigger all timer to timeout immediately' \
    'reload_zlog:reload the zlog conf file'
functions -e __veycall_words

complete -c veycall -n '__veycall_offers' -s a -r -d 'set the IP address to connect with server'
# The value of -a: fish's own host names.
complete -c veycall -n 'test (__veycall_expects) = address' -s a -x -a '(__fish_print_hostnames)'
complete -c veycall -n '__veycall_offers' -s p -r -d 'set the port to connect with server, for veyipk is 9999, for upgrade is 8899'
complete -c veycall -n '__veycall_offers -u' -s u -d 'set command target to upgrade, default is veyipk'
complete -c veycall -n '__veycall_first' -s h -l help -d 'show this message'
complete -c veycall -n '__veycall_first' -l version -d 'print the version and exit'
complete -c veycall -n '__veycall_offers --raw' -l raw -d 'print the reply body as the service sent it'
complete -c veycall -n '__veycall_offers --max-time' -l max-time -r -d 'bound the run to a number of seconds'
complete -c veycall -n '__veycall_offers -v' -s v -l verbose -d 'trace the exchange on standard error'
complete -c veycall -n '__veycall_offers --doctor' -l doctor -d 'check the set-up: why a device may not take commands'
complete -c veycall -n '__veycall_offers --device-clock' -l device-clock -d "after a refusal the clocks explain, sign with the device's clock"
complete -c veycall -n '__veycall_offers --json' -l json -d 'one JSON document: what the answer says, with the reply'
