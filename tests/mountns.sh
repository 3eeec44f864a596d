# Shared by the tests and benchmarks of devices over SSH, sourced after netns.sh: runs the calling
# script again in a private mount namespace of its own (where a device's passwd file is mounted
# over /etc/passwd for sshd), and skips it (77) where one cannot be made (in a chroot, whose root
# is no mount point). It re-runs "$0" "$@" and never returns outside the namespace.
if [ -z "${VEYCALL_IN_MOUNTNS:-}" ]; then
  if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "SKIP: cannot make a private mount namespace here"
    exit 77
  fi
  exec env VEYCALL_IN_MOUNTNS=1 unshare --mount --propagation private -- bash "$0" "$@"
fi
