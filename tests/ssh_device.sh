# Shared by the tests of devices over SSH, sourced after netns.sh with $veycall set: the device
# gets the static veycall (the static preset's, which tools/static-check builds), so the test is
# skipped (77) with any other; then the test runs again in a mount namespace of its own
# (mountns.sh).
if [[ $(file -L "$veycall") != *"statically linked"* ]]; then
  echo "SKIP: $veycall is not statically linked (the static preset builds one: tools/static-check)"
  exit 77
fi
source "$(dirname "${BASH_SOURCE[0]}")/mountns.sh"
