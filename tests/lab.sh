# A lab of devices without Python, for the collection's tests and benchmarks. Source it from a
# script that runs in a network namespace of its own (netns.sh) and a private mount namespace.
#   lab_up LAB STUB COUNT DELAY_MS DELAYED [INVENTORY_VARS_FILE]
# makes COUNT devices, each a network namespace with loopback and one link to the lab's bridge
# (lab0, 10.77.0.1/16, in the caller's namespace: the controller), an sshd on port 22 whose
# ChrootDirectory holds busybox alone, and the stand-in services at their default ports (9999 and
# 8899). The first DELAYED devices reach the bridge through vde2 (two vde_switch with a tap device
# each, and wirefilter -d DELAY_MS between them, which delays every frame both ways); the others
# through a veth pair. Each device's sshd hands every command line to a login shell that logs it
# to the device's execs.log, one line an exec. LAB/inventory.yml lists the devices (device-1 ...)
# with their SSH settings; the vars of INVENTORY_VARS_FILE (a YAML inventory, such as the
# example's) are added to its vars, under the lab's own. lab_down stops it all.
# lab_execs LAB I: device I's exec log; lab_stub_log LAB I: its stand-in's log (its process id in
# LAB/device-I/stub.pid).
# The root user's login shell must be /bin/sh for sshd (the caller's passwd says so).

lab_pids=()
lab_nets=()  # each device's network namespace, as readlink names it

lab_up() {
  local lab=$1 stub=$2 count=$3 delay=$4 delayed=$5 vars=${6:-} i
  mkdir -p "$lab"
  chmod 755 "$lab"
  ip link set lo up
  ip link add lab0 type bridge
  ip addr add 10.77.0.1/16 dev lab0
  ip link set lab0 up
  ssh-keygen -q -t ed25519 -N '' -f "$lab/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$lab/client_key"
  cp "$lab/client_key.pub" "$lab/authorized_keys"
  echo "10.77.* $(cat "$lab/host_key.pub")" >"$lab/known_hosts"
  _lab_template "$lab/template"
  for i in $(seq "$count"); do
    _lab_device "$lab" "$stub" "$i" "$([ "$i" -le "$delayed" ] && echo "$delay" || echo 0)"
  done
  for i in $(seq "$count"); do
    for _ in $(seq 200); do (exec 3<>"/dev/tcp/$(lab_address "$i")/22") 2>/dev/null && break; sleep 0.05; done
  done
  _lab_inventory "$lab" "$count" "$vars"
}

lab_address() {  # I
  echo "10.77.$(($1 / 250)).$(($1 % 250 + 2))"
}

lab_execs() {  # LAB I
  echo "$1/device-$2/root/execs.log"
}

lab_stub_log() {  # LAB I
  echo "$1/device-$2/stub.log"
}

lab_down() {
  local pid net link
  # Every process in a device's namespace, the connections' sshd among them (which outlive their
  # listener, and would keep the controller's SSH masters, and the caller's output, open).
  for net in /proc/[0-9]*/ns/net; do
    pid=${net#/proc/}
    pid=${pid%%/*}
    if [[ " ${lab_nets[*]} " == *" $(readlink "$net" 2>/dev/null || echo none) "* ]]; then
      kill "$pid" 2>/dev/null || true
    fi
  done
  if [ ${#lab_pids[@]} -gt 0 ]; then kill "${lab_pids[@]}" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  lab_pids=()
  lab_nets=()
  # The links' ends here, which the kernel may take a while to remove with the namespaces.
  for link in $(ip -o link show | awk -F': ' '{sub(/@.*/, "", $2); print $2}' | grep -E '^(vl|vta)[0-9]+$'); do
    ip link del "$link" 2>/dev/null || true
  done
  ip link del lab0 2>/dev/null || true
}

# A device's root: busybox with every applet linked, /dev/null, /tmp, /usr/bin, and the login
# shell that logs each command line.
_lab_template() {
  local root=$1
  mkdir -p "$root/bin" "$root/usr/bin" "$root/etc" "$root/dev" "$root/tmp"
  chmod 1777 "$root/tmp"
  cp /bin/busybox "$root/bin/busybox"
  chroot "$root" /bin/busybox --install -s /bin
  mknod -m 666 "$root/dev/null" c 1 3
  printf 'root:x:0:0:root:/:/bin/sh\n' >"$root/etc/passwd"
  cat >"$root/bin/lab-shell" <<'SHELL'
#!/bin/sh
printf '%s\n' "$SSH_ORIGINAL_COMMAND" | tr '\n' ' ' >>/execs.log
echo >>/execs.log
exec /bin/sh -c "$SSH_ORIGINAL_COMMAND"
SHELL
  chmod 755 "$root/bin/lab-shell"
}

_lab_device() {  # LAB STUB I DELAY_MS
  local lab=$1 stub=$2 i=$3 delay=$4 dir="$1/device-$3" holder net
  mkdir -p "$dir"
  cp -a "$lab/template" "$dir/root"
  : >"$dir/root/execs.log"
  unshare --net sleep infinity &
  holder=$!
  lab_pids+=("$holder")
  net=/proc/$holder/ns/net
  for _ in $(seq 100); do [ "$(readlink "$net")" != "$(readlink /proc/self/ns/net)" ] && break; sleep 0.01; done
  [ "$(readlink "$net")" != "$(readlink /proc/self/ns/net)" ] || { echo "FAIL: device $i has no namespace"; exit 1; }
  lab_nets+=("$(readlink "$net")")
  if [ "$delay" -gt 0 ]; then
    vde_switch -d -s "$dir/a.ctl" -t "vta$i" -p "$dir/a.pid"
    vde_switch -d -s "$dir/b.ctl" -t "vtb$i" -p "$dir/b.pid"
    wirefilter -v "$dir/a.ctl:$dir/b.ctl" -d "$delay" --daemon -p "$dir/w.pid"
    for _ in $(seq 100); do [ -s "$dir/w.pid" ] && break; sleep 0.01; done
    lab_pids+=("$(cat "$dir/a.pid")" "$(cat "$dir/b.pid")" "$(cat "$dir/w.pid")")
    ip link set "vta$i" master lab0 up
    ip link set "vtb$i" netns "$net" name eth0
  else
    ip link add "vl$i" type veth peer name eth0 netns "$net"
    ip link set "vl$i" master lab0 up
  fi
  nsenter --net="$net" sh -c "ip link set lo up && ip addr add $(lab_address "$i")/16 dev eth0 && ip link set eth0 up"
  nsenter --net="$net" "$stub" --veyipk-port 9999 --upgrade-port 8899 >"$dir/stub.ports" 2>"$dir/stub.log" &
  lab_pids+=($!)
  echo $! >"$dir/stub.pid"
  cat >"$dir/sshd_config" <<CONFIG
ListenAddress $(lab_address "$i")
Port 22
HostKey $lab/host_key
PidFile none
AuthorizedKeysFile $lab/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers root
ChrootDirectory $dir/root
ForceCommand /bin/lab-shell
CONFIG
  mkdir -p /run/sshd
  nsenter --net="$net" /usr/sbin/sshd -D -f "$dir/sshd_config" -E "$dir/sshd.log" &
  lab_pids+=($!)
}

_lab_inventory() {  # LAB COUNT VARS_FILE
  /usr/bin/python3 - "$@" <<'PYTHON'
import json, sys
import yaml
lab, count, extra = sys.argv[1], int(sys.argv[2]), sys.argv[3]
variables = {}
if extra:
    with open(extra) as source:
        variables.update((yaml.safe_load(source).get("devices") or {}).get("vars") or {})
variables.update({
    "ansible_user": "root",
    "ansible_ssh_private_key_file": lab + "/client_key",
    "ansible_ssh_common_args": "-F none -o UserKnownHostsFile=%s/known_hosts -o StrictHostKeyChecking=yes" % lab,
    "ansible_python_interpreter": "/nonexistent/python",
})
variables.setdefault("veycall", "/usr/bin/veycall")
hosts = {"device-%d" % i: {"ansible_host": "10.77.%d.%d" % (i // 250, i % 250 + 2)} for i in range(1, count + 1)}
with open(lab + "/inventory.yml", "w") as out:
    json.dump({"devices": {"hosts": hosts, "vars": variables}}, out, indent=1)
PYTHON
}
