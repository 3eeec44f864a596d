#!/bin/bash
# A host name that does not resolve is status 2: nothing was delivered. Tried only inside a network
# namespace of its own with loopback alone, so that no lookup can leave the machine.
# Usage: unresolved_name_test.sh VEYCALL
source "$(dirname "$0")/netns.sh"
set -euo pipefail
veycall=$1
source "$(dirname "$0")/checks.sh"

status=0
out=$(timeout 30 "$veycall" -a no-such-host.invalid list 2>&1) || status=$?
check "a name that does not resolve: status 2 (got $status)" test "$status" -eq 2
check "one report of the lookup: $out" \
  grep -qx 'send http request failed, POST http://no-such-host.invalid:9999/veyipkSvr/list: resolve: .*' <<<"$out"
status=0
out=$(timeout 30 "$veycall" --raw -a no-such-host.invalid list 2>/dev/null) || status=$?
check "--raw: status 2 (got $status), standard output empty" test "$status" -eq 2 -a -z "$out"
finish "a name that does not resolve"
