#!/bin/bash
# Runs collection_test.py in a network namespace that has loopback alone.
# Usage: collection_test.sh VEYCALL STUB COLLECTIONS_PATH WORK_DIR
source "$(dirname "$0")/netns.sh"
set -euo pipefail
rm -rf "$4"
mkdir -p "$4"
# Debian's Python, which ansible-core is installed for.
exec /usr/bin/python3 "$(dirname "$0")/collection_test.py" "$@"
