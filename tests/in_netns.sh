#!/bin/bash
# Runs a command in a network namespace of its own with loopback alone (netns.sh), for a test that
# needs the default ports free or a name that reaches no resolver.
# Usage: in_netns.sh COMMAND [ARGUMENT...]
source "$(dirname "$0")/netns.sh"
exec "$@"
