#!/bin/bash
# The README's recipe for a device whose services listen only on its own loopback: a real sshd
# (the "device", started here with its own configuration: 127.0.0.1 only, its host key, pid file
# and authorised key in a temporary folder) and a real ssh client that forwards both service
# ports, 9999 and 8899 of 127.0.0.1, to the stand-in; veycall through the tunnel prints what
# veycall prints direct, the tunnel ends by its control socket, and with 127.0.0.1:9999 already
# held here the recipe fails before veycall runs. Runs in a network namespace with loopback alone.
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

# The recipe, as the README gives it, with this test's connection options: both service ports
# forwarded from this machine's 127.0.0.1 alone to the device's loopback; ssh returns once the
# forwards are up (or fails), and is ended by its control socket.
connection=(-F none -o BatchMode=yes -o StrictHostKeyChecking=yes -o UserKnownHostsFile="$work/known_hosts"
  -i "$work/client_key" -p "$ssh_port")
control_dir=$(mktemp -d)
tunnel() {  # FORWARD_TO_VEYIPK FORWARD_TO_UPGRADE [COMMAND...]: the recipe's lines
  local veyipk=$1 upgrade=$2
  shift 2
  ssh "${connection[@]}" -f -N -M -S "$control_dir/tunnel" -o ExitOnForwardFailure=yes \
    -L "127.0.0.1:9999:127.0.0.1:$veyipk" -L "127.0.0.1:8899:127.0.0.1:$upgrade" "$(id -un)@127.0.0.1" \
    </dev/null 2>>"$work/ssh.log" && "$@"
}
untunnel() { ssh "${connection[@]}" -S "$control_dir/tunnel" -O exit "$(id -un)@127.0.0.1" 2>>"$work/ssh.log"; }

# Pasted as written: veycall runs right after ssh returns, with no wait.
check "the recipe's first command through the tunnel" tunnel "$pm" "$up" "$veycall" list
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

check "the tunnel ends by its control socket" untunnel
check "and 127.0.0.1:9999 is free again" bash -c '! (exec 3<>/dev/tcp/127.0.0.1/9999) 2>/dev/null'

# 127.0.0.1:9999 already held by something else here: ssh fails, and veycall never reaches it.
python3 -c 'import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 9999))
s.listen(8)
open(sys.argv[2], "w").close()
while True:
    c, _ = s.accept()
    open(sys.argv[1], "a").write("connection\n")
    c.close()' "$work/intruder.log" "$work/intruder.ready" &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/intruder.ready" ] && break; sleep 0.1; done
held=0
tunnel "$pm" "$up" "$veycall" list >/dev/null 2>&1 || held=$?
check "a port held here: the recipe fails (status $held)" test "$held" -ne 0
check "a port held here: veycall did not reach the other listener" test ! -s "$work/intruder.log"
check "a port held here: no tunnel stayed up" bash -c "! ssh ${connection[*]} -S '$control_dir/tunnel' -O check x 2>/dev/null"

# sshd and ssh end by their process ids.
ended=("${pids[@]}")
cleanup
pids=()
for pid in "${ended[@]}"; do check "process $pid ended" bash -c "! kill -0 $pid"; done
rm -rf "$control_dir"
finish "ssh tunnel" "veycall through ssh -f -N -M -L 127.0.0.1:9999:... -L 127.0.0.1:8899:..."
