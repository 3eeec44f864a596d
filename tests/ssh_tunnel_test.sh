#!/bin/bash
# The README's recipe for a device whose services listen only on its own loopback: a real sshd
# (the "device", started here with its own configuration: 127.0.0.1 only, its host key, pid file
# and authorised key in a temporary folder) and a real ssh client that forwards both service
# ports, 9999 and 8899, to the stand-in; veycall through the tunnel prints what veycall prints
# direct. Runs in a network namespace with loopback alone.
# Usage: ssh_tunnel_test.sh VEYCALL STUB WORK_DIR
source "$(dirname "$0")/netns.sh"
set -euo pipefail
veycall=$1
stub=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
source "$(dirname "$0")/checks.sh"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Waits, for 10 s at most, until something accepts connections on 127.0.0.1:port.
wait_for_port() {
  local _
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The stand-in: the services of the device, on free ports of its loopback.
start_stub "$stub" "$work/stub.log" --veyipk-port 0 --upgrade-port 0
pids+=("$stub_pid")

# sshd, with nothing of this machine's own configuration.
ssh-keygen -q -t ed25519 -N '' -C veycall-test-host -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -C veycall-test-client -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
ssh_port=2222
cat >"$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $ssh_port
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowTcpForwarding local
X11Forwarding no
CONFIG
mkdir -p /run/sshd
/usr/sbin/sshd -D -f "$work/sshd_config" -E "$work/sshd.log" &
pids+=($!)
wait_for_port "$ssh_port" || { cat "$work/sshd.log"; echo "FAIL: sshd did not listen"; exit 1; }
echo "[127.0.0.1]:$ssh_port $(cat "$work/host_key.pub")" >"$work/known_hosts"

# The recipe: both service ports forwarded to the device's loopback.
ssh -F none -o BatchMode=yes -o ExitOnForwardFailure=yes -o StrictHostKeyChecking=yes \
  -o UserKnownHostsFile="$work/known_hosts" -i "$work/client_key" -p "$ssh_port" \
  -N -L "9999:127.0.0.1:$pm" -L "8899:127.0.0.1:$up" "$(id -un)@127.0.0.1" </dev/null 2>"$work/ssh.log" &
pids+=($!)
wait_for_port 9999 && wait_for_port 8899 || { cat "$work/ssh.log" "$work/sshd.log"; echo "FAIL: no tunnel"; exit 1; }

same() {  # ARGS...: through the tunnel (default ports) and direct give the same output and status
  local tunnel direct tunnel_status=0 direct_status=0 port=$pm
  [ "$1" = -u ] && port=$up
  tunnel=$("$veycall" "$@" 2>&1) || tunnel_status=$?
  direct=$("$veycall" -p "$port" "$@" 2>&1) || direct_status=$?
  check "veycall $* through the tunnel as direct ($tunnel_status: $tunnel)" \
    test "$tunnel" = "$direct" -a "$tunnel_status" = "$direct_status" -a -n "$tunnel"
}
same list
same -u get_status
same -u get_time
same info plugin-qos
check "an install through the tunnel" "$veycall" install plugin-qos
same list
check "the install reached the device" grep -q '"name":"plugin-qos"' <(
  "$veycall" -p "$pm" --raw list)
check "the stand-in saw the tunnel's requests" grep -q "POST /veyipkSvr/install" "$work/stub.log"

# sshd and ssh end by their process ids.
ended=("${pids[@]}")
cleanup
pids=()
for pid in "${ended[@]}"; do check "process $pid ended" bash -c "! kill -0 $pid"; done
finish "ssh tunnel" "veycall through ssh -N -L 9999:... -L 8899:..."
