# Shared by the tests that run real network daemons: runs the calling script again inside a
# network namespace of its own that has nothing but loopback, so that nothing it starts can reach
# beyond this machine. Without the right to make one (not root), the test is skipped (77).
# Source it first thing: it re-runs "$0" "$@" and never returns outside the namespace.
if [ -z "${VEYCALL_IN_NETNS:-}" ]; then
  if ! unshare --net true 2>/dev/null; then
    echo "SKIP: cannot make a network namespace here (needs root)"
    exit 77
  fi
  exec env VEYCALL_IN_NETNS=1 unshare --net -- bash "$0" "$@"
fi
ip link set lo up
[ "$(ip -o link show | grep -vc ': lo:')" -eq 0 ] || { echo "FAIL: the namespace has more than loopback"; exit 1; }
