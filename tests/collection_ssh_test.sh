#!/bin/bash
# The veycall.device collection over SSH, to a "device" that has no Python: an sshd in a network
# namespace with loopback alone, whose ChrootDirectory holds busybox (set-user-ID, for su) and a
# passwd line for su, and no veycall; the stand-in runs beside it. client puts veycall there,
# then the set-up check, a package started and a second run that changes nothing, the facts under
# become (su: a terminal, which merges standard error into standard output and ends lines with CR
# LF), and no Python anywhere on the device. Then client again: nothing sent when the content is
# the same; another executable replaced whole while a loop runs the device's veycall; check mode
# copies nothing; an ipk of the controller's onto the device with package's src (a full disk
# too); state absent removes it; and a login user who becomes root with su puts it where that user
# cannot write, and an ipk of the controller's too.
# Root's login shell is busybox's sh for sshd: a mount namespace of the test's own gives it a
# passwd file that says so. No ssh master stays behind (it would hold the test's output open).
# Skipped (77) unless veycall is statically linked (the static preset's), and where a private mount
# namespace cannot be made (in a chroot).
# The example's two plays run there too, on three devices with a stand-in each, twice and in check
# mode.
# Usage: collection_ssh_test.sh VEYCALL STUB COLLECTIONS_PATH EXAMPLES_DIR WORK_DIR
source "$(dirname "$0")/netns.sh"
set -euo pipefail
veycall=$1
stub=$2
collections=$3
examples=$4
work=$5
[ -x /bin/busybox ] || { echo "SKIP: no /bin/busybox (busybox-static)"; exit 77; }
source "$(dirname "$0")/ssh_device.sh"
rm -rf "$work"
mkdir -p "$work/home/tmp"
source "$(dirname "$0")/checks.sh"

# The device's root: every part of its path root's and written by root alone, as sshd wants.
chroot=$(mktemp -d /run/veycall-device.XXXXXX)
chmod 755 "$chroot"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; umount "$chroot/proc" 2>/dev/null || true; rm -rf "$chroot"' EXIT
mkdir -p "$chroot/bin" "$chroot/usr/bin" "$chroot/etc"
cp /bin/busybox "$chroot/bin/busybox"
chmod 4755 "$chroot/bin/busybox"
# Every applet linked, as on a device whose userland is busybox, and its /dev/null.
chroot "$chroot" /bin/busybox --install -s /bin
mkdir -p "$chroot/dev"
mknod -m 666 "$chroot/dev/null" c 1 3
# root, and a login user who may not write to /usr/local/bin and becomes root with su.
mkdir -p "$chroot/usr/local/bin" "$chroot/home/device" "$chroot/tmp"
chmod 1777 "$chroot/tmp"
chown 1000:1000 "$chroot/home/device"
printf 'root:x:0:0:root:/:/bin/sh\ndevice:x:1000:1000:device:/home/device:/bin/sh\n' >"$chroot/etc/passwd"
hash=$(/usr/bin/python3 -c 'import crypt; print(crypt.crypt("device-secret", crypt.mksalt(crypt.METHOD_SHA512)))' 2>/dev/null)
printf 'root:%s:19000:0:99999:7:::\ndevice:*:19000:0:99999:7:::\n' "$hash" >"$chroot/etc/shadow"
chmod 600 "$chroot/etc/shadow"
{
  sed 's#^\(root:[^:]*:0:0:[^:]*:[^:]*:\).*#\1/bin/sh#' /etc/passwd
  echo "device:x:1000:1000:device:/home/device:/bin/sh"
} >"$work/passwd"
mount --bind "$work/passwd" /etc/passwd

start_stub "$stub" "$work/stub.log" --veyipk-port 0 --upgrade-port 0
pids+=("$stub_pid")
device_pm=$pm
device_up=$up
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
cat >"$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port 2223
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers root device
ChrootDirectory $chroot
CONFIG
mkdir -p /run/sshd
/usr/sbin/sshd -D -f "$work/sshd_config" -E "$work/sshd.log" &
pids+=($!)
for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/2223) 2>/dev/null && break; sleep 0.1; done
echo "[127.0.0.1]:2223 $(cat "$work/host_key.pub")" >"$work/known_hosts"
check "no Python on the device" test -z "$(find "$chroot" -name 'python*')"

cat >"$work/inventory.yml" <<INVENTORY
devices:
  hosts:
    device:
      ansible_host: 127.0.0.1
      ansible_port: 2223
      ansible_user: root
      ansible_ssh_private_key_file: $work/client_key
      ansible_ssh_common_args: -F none -o UserKnownHostsFile=$work/known_hosts -o StrictHostKeyChecking=yes
      ansible_python_interpreter: /nonexistent/python
INVENTORY
cat >"$work/play.yml" <<PLAY
- name: A device without Python
  hosts: devices
  gather_facts: false
  module_defaults:
    group/veycall.device.all:
      executable: /usr/bin/veycall
      port: $pm
      upgrade_port: $up
  tasks:
    - name: Veycall on the device
      veycall.device.client: {src: $veycall}
    - name: Set-up check
      veycall.device.doctor: {service: both}
    - name: Started
      veycall.device.package: {name: plugin-qos, state: started}
    - name: Started again
      veycall.device.package: {name: plugin-qos, state: started}
    - name: Facts under become
      veycall.device.package_facts:
      become: true
      become_method: ansible.builtin.su
    - name: What the facts say
      ansible.builtin.assert:
        that: >-
          ansible_facts.packages["plugin-qos"] ==
          [{"name": "plugin-qos", "version": "1.0.0", "source": "veycall", "state": "running"}]
PLAY
status=0
HOME="$work/home" ANSIBLE_COLLECTIONS_PATH="$collections" ANSIBLE_NOCOLOR=1 ANSIBLE_LOCAL_TEMP="$work/home/tmp" \
  ANSIBLE_BECOME_ALLOW_SAME_USER=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_SSH_ARGS="-o ControlMaster=no" \
  ansible-playbook -v -i "$work/inventory.yml" "$work/play.yml" >"$work/out" 2>&1 || status=$?
cat "$work/out"
check "the play passes (status $status)" test "$status" -eq 0
check "changed once, then not: $(grep -E '^device +:' "$work/out")" \
  grep -qE '^device +: ok=6 +changed=2 +unreachable=0 +failed=0' "$work/out"
check "the stand-in saw the start" grep -q 'POST /veyipkSvr/start ' "$work/stub.log"
check "client put veycall there, whole" cmp "$veycall" "$chroot/usr/bin/veycall"

# The example's staged rollout, on three devices behind that sshd, each with a stand-in of its own
# (veycall is in place: client sends one command line): the first run changes each device, the
# second nothing, and --check then predicts no change.
{
  echo "devices:"
  echo "  hosts:"
  for device in 1 2 3; do
    start_stub "$stub" "$work/example-stub$device.log" --veyipk-port 0 --upgrade-port 0
    pids+=("$stub_pid")
    echo "    device-$device: {veycall_port: $pm, veycall_upgrade_port: $up}"
  done
  echo "  vars:"
  sed -n 's/^      \(ansible_[a-z_]*: .*\)/    \1/p' "$work/inventory.yml"
  echo "    veycall: /usr/bin/veycall"
} >"$work/example-inventory.yml"
example() {  # NAME [ansible-playbook arguments]
  local name=$1
  shift
  status=0
  HOME="$work/home" ANSIBLE_COLLECTIONS_PATH="$collections" ANSIBLE_NOCOLOR=1 ANSIBLE_LOCAL_TEMP="$work/home/tmp" \
    ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_SSH_ARGS="-o ControlMaster=no" \
    ansible-playbook -i "$work/example-inventory.yml" "$examples/playbook.yml" -e veycall_src="$veycall" \
    -e retry_delay=0 "$@" >"$work/example-$name.out" 2>&1 || status=$?
  cat "$work/example-$name.out"
  sed -n '/^PLAY RECAP/,$p' "$work/example-$name.out" | tr -s ' ' >"$work/example-$name.recap"
}
example first
check "example, first run: passes (status $status)" test "$status" -eq 0
check "example, first run: each device changed 4 times" \
  test "$(grep -cE '^device-[123] : ok=9 changed=4 unreachable=0 failed=0 ' "$work/example-first.recap")" -eq 3
example second
check "example, second run: nothing changed (status $status)" \
  test "$(grep -cE '^device-[123] : ok=9 changed=0 unreachable=0 failed=0 ' "$work/example-second.recap")" -eq 3
example check --check
check "example, --check: nothing would change (status $status)" \
  test "$(grep -cE '^device-[123] : ok=9 changed=0 unreachable=0 failed=0 ' "$work/example-check.recap")" -eq 3
check "example: each stand-in installed and upgraded once" test "$(cat "$work"/example-stub*.log \
  | grep -cE 'POST /(veyipkSvr|upgSvr)/install ')" -eq 6

# One task of a module (client unless MODULE is given) with any further arguments; its one-line
# result in $work/client.out.
client() {  # TASK_ARGUMENTS [ansible-playbook arguments]
  module_task veycall.device.client "$@"
}
module_task() {  # MODULE TASK_ARGUMENTS [ansible-playbook arguments]
  local module=$1 task=$2
  shift 2
  cat >"$work/client.yml" <<CLIENT
- hosts: devices
  gather_facts: false
  module_defaults:
    group/veycall.device.all: {executable: /usr/bin/veycall, port: $device_pm, upgrade_port: $device_up}
  tasks:
    - $module: $task
CLIENT
  status=0
  HOME="$work/home" ANSIBLE_COLLECTIONS_PATH="$collections" ANSIBLE_NOCOLOR=1 ANSIBLE_LOCAL_TEMP="$work/home/tmp" \
    ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_SSH_ARGS="-o ControlMaster=no" \
    ansible-playbook -v -i "$work/inventory.yml" "$work/client.yml" "$@" >"$work/client.out" 2>&1 || status=$?
  cat "$work/client.out"
}
client "{src: $veycall, executable: /usr/bin/veycall}"
check "client again: nothing changed (status $status)" grep -qE '^device +: ok=1 +changed=0 ' "$work/client.out"
cp "$veycall" "$work/veycall-other"
printf 'another build' >>"$work/veycall-other"
# As if opkg had installed the file: its record will no longer match.
mkdir -p "$chroot/usr/lib/opkg/info"
echo /usr/bin/veycall >"$chroot/usr/lib/opkg/info/veycall.list"
# While the copy runs, the device's veycall is always there and whole.
rm -f "$work/broken" "$work/stop"
(while [ ! -e "$work/stop" ]; do
  chroot "$chroot" /usr/bin/veycall --version >/dev/null 2>&1 || echo broken >>"$work/broken"
done) &
loop=$!
client "{src: $work/veycall-other, executable: /usr/bin/veycall}"
touch "$work/stop"
wait "$loop"
check "another executable: replaced (status $status)" cmp "$work/veycall-other" "$chroot/usr/bin/veycall"
check "another executable: never missing or broken meanwhile" test ! -e "$work/broken"
check "another executable: no temporary file left" test "$(ls -A "$chroot/usr/bin")" = veycall
# (Ansible folds a warning's lines.)
check "another executable: a warning for opkg's record" grep -q \
  "/usr/bin/veycall belongs to the opkg package veycall: opkg's record of it will no longer match" \
  <(tr '\n' ' ' <"$work/client.out")
rm -r "$chroot/usr/lib/opkg"
client "{src: $veycall, executable: /usr/bin/veycall}" --check
check "check mode: would change, copies nothing" grep -qE '^device +: ok=1 +changed=1 ' "$work/client.out"
check "check mode: the file as it was" cmp "$work/veycall-other" "$chroot/usr/bin/veycall"
# An ipk of the controller's with package's src: put in /tmp under its own name, installed from
# there, removed; then nothing sent; another version replaces it; a full disk fails cleanly.
ipk() {  # PATH PACKAGE VERSION ARCH: an ipk whose control file says them
  /usr/bin/python3 "$(dirname "$0")/ipk_fixture.py" "$@" tar 65536
}
own=$work/plugin-own_2.0.0_all.ipk
ipk "$own" plugin-own 2.0.0 all
module_task veycall.device.package "{src: $own, state: started}"
check "src: installed from the file's own name and started (status $status)" \
  grep -q 'POST /veyipkSvr/installUrl .*' "$work/stub.log"
check "src: the result says the copy and the commands" grep -q \
  '"commands": \["installurl /tmp/plugin-own_2.0.0_all.ipk", "start plugin-own"\], "copied": true' "$work/client.out"
check "src: removed after the install, nothing left" test -z "$(ls -A "$chroot/tmp")"
module_task veycall.device.package "{src: $own, state: started}"
check "src again: nothing sent (status $status)" grep -qE '^device +: ok=1 +changed=0 ' "$work/client.out"
check "src again: no copy" grep -q '"copied": false' "$work/client.out"
newer=$work/plugin-own_2.1.0_all.ipk
ipk "$newer" plugin-own 2.1.0 all
module_task veycall.device.package "{src: $newer, state: started}" --check
check "src in check mode: would replace it, copies nothing" grep -q \
  '"commands": \["uninstall plugin-own", "installurl /tmp/plugin-own_2.1.0_all.ipk", "start plugin-own"\]' \
  "$work/client.out"
check "src in check mode: nothing left" test -z "$(ls -A "$chroot/tmp")"
mkdir -p "$chroot/tmp/full"
mount -t tmpfs -o size=16k tmpfs "$chroot/tmp/full"
module_task veycall.device.package "{src: $newer, dest_dir: /tmp/full, state: started}"
check "src on a full disk: a failure that names the copy (status $status)" \
  grep -q "the copy of $newer to the device failed" "$work/client.out"
check "src on a full disk: nothing left, the old version still there" \
  test -z "$(ls -A "$chroot/tmp/full")" -a "$(grep -c 'POST /veyipkSvr/uninstall ' "$work/stub.log")" -eq 0
umount "$chroot/tmp/full"
rmdir "$chroot/tmp/full"
module_task veycall.device.package "{src: $newer, state: started}"
check "src, another version: replaced (status $status)" grep -q \
  '"commands": \["uninstall plugin-own", "installurl /tmp/plugin-own_2.1.0_all.ipk", "start plugin-own"\]' \
  "$work/client.out"
check "src, another version: nothing left" test -z "$(ls -A "$chroot/tmp")"
# Hostile names for src and dest_dir, on the piped transfer (which writes the staged path with dd
# of=PATH, unquoted) and the default one: no command of theirs runs, nothing is left beside the
# package's own file, which the install reads and the module removes.
hostile=('$(touch${IFS}PWNED1)' '`touch${IFS}PWNED2`' 'semi;touch${IFS}PWNED3' "it's" 'back\slash')
for method in piped sftp scp; do
  for name in "${hostile[@]}"; do
    mkdir -p "$work/hostile"
    file="$work/hostile/${name}_1.0_all.ipk"
    ipk "$file" "$name" 1.0 all
    module_task veycall.device.package "{src: '$(printf '%s' "$file" | sed "s/'/''/g")'}" \
      -e ansible_ssh_transfer_method=$method
    check "src named $name ($method): installed (status $status)" test "$status" -eq 0
    check "src named $name ($method): nothing ran, nothing left" \
      test -z "$(find "$chroot" -name 'PWNED*')" -a -z "$(ls -A "$chroot/tmp")"
    rm -rf "$work/hostile"
  done
  module_task veycall.device.package "{src: $own, dest_dir: '/tmp/\$(touch\${IFS}/PWNED4)'}" \
    -e ansible_ssh_transfer_method=$method
  check "dest_dir with a command ($method): refused before anything is sent" \
    grep -q "holds characters that a shell may read" "$work/client.out"
  check "dest_dir with a command ($method): nothing ran" test -z "$(find "$chroot" -name 'PWNED*')"
done
# A file whose name says another version than its control file: refused before anything is sent.
liar=$work/plugin-hello_1.2.0-r1_all.ipk
ipk "$liar" plugin-hello 1.0.0 all
module_task veycall.device.package "{src: $liar}"
check "src whose name is not its control file's: refused" \
  grep -q "holds plugin-hello 1.0.0 for all (its control file), but its name says otherwise" "$work/client.out"
# A symbolic link where the file goes: removed with what a run before left there, never followed.
mkdir -p "$chroot/tmp/elsewhere"
ln -s /tmp/elsewhere "$chroot/tmp/plugin-own_2.0.0_all.ipk"
module_task veycall.device.package "{src: $own, state: absent}"
module_task veycall.device.package "{src: $own}"
check "a link at the file's place: installed (status $status)" test "$status" -eq 0
check "a link at the file's place: nothing went where it pointed, no link left" \
  test -z "$(ls -A "$chroot/tmp/elsewhere")" -a ! -L "$chroot/tmp/plugin-own_2.0.0_all.ipk"
rm -r "$chroot/tmp/elsewhere"
# The connection dropped while a change hangs, in the middle of a batch of three: the service
# saw d and e once each and never f, whether the connection's own retries are on or not; the
# result says d was carried out and e may have been, and f was not sent where the device's /proc
# shows the exec's shell and the record's reader ends it (without /proc, f may have been too).
# The exec's record is read over a new connection and removed.
cat >"$work/hanging.py" <<'SERVICE'
import http.server, json, os, sys, time
seen = open(sys.argv[2], "a", buffering=1)
class Service(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
        seen.write("%s %s\n" % (self.path, body.get("package", "")))
        if body.get("package") == "e":
            open(sys.argv[1] + ".hung", "w").close()
            time.sleep(30)
        reply = json.dumps({"blacklist": []} if self.path.endswith("Show") else {"msg": "done"}).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Service)
with open(sys.argv[1] + ".tmp", "w") as port:
    port.write(str(server.server_address[1]))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
server.serve_forever()
SERVICE
/usr/bin/python3 "$work/hanging.py" "$work/hanging.port" "$work/hanging.seen" &
pids+=($!)
for _ in $(seq 200); do [ -e "$work/hanging.port" ] && break; sleep 0.05; done
sessions() {  # the sshd processes of the connections to the device (this namespace's alone)
  local net pid
  for net in /proc/[0-9]*/ns/net; do
    pid=${net#/proc/}
    pid=${pid%%/*}
    [ "$(readlink "$net" 2>/dev/null)" = "$(readlink /proc/self/ns/net)" ] || continue
    case "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" in "sshd: root@"*) echo "$pid" ;; esac
  done
}
mkdir -p "$chroot/proc"
for retries_and_proc in "0 none" "2 none" "2 proc"; do
  read -r retries proc <<<"$retries_and_proc"
  [ "$proc" = none ] || mount -t proc proc "$chroot/proc"
  : >"$work/hanging.seen"
  rm -f "$work/hanging.port.hung"
  (
    while [ ! -e "$work/hanging.port.hung" ]; do sleep 0.05; done
    kill -9 $(sessions) 2>/dev/null
  ) &
  dropper=$!
  cat >"$work/client.yml" <<CLIENT
- hosts: devices
  gather_facts: false
  tasks:
    - veycall.device.blacklist: {name: [d, e, f], executable: /usr/bin/veycall, port: $(cat "$work/hanging.port")}
CLIENT
  status=0
  HOME="$work/home" ANSIBLE_COLLECTIONS_PATH="$collections" ANSIBLE_NOCOLOR=1 ANSIBLE_LOCAL_TEMP="$work/home/tmp" \
    ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_SSH_ARGS="-o ControlMaster=no" \
    timeout 120 ansible-playbook -v -i "$work/inventory.yml" "$work/client.yml" -e ansible_ssh_retries=$retries \
    >"$work/client.out" 2>&1 || status=$?
  wait "$dropper"
  cat "$work/client.out"
  check "dropped connection, retries $retries, /proc $proc: the task failed, not unreachable (status $status)" \
    grep -qE '^device +: ok=0 +changed=0 +unreachable=0 +failed=1' "$work/client.out"
  check "dropped connection, retries $retries, /proc $proc: the service saw d and e once, never f" \
    test "$(cut -d ' ' -f 2 "$work/hanging.seen" | sort | tr '\n' ' ')" = " d e "
  if [ "$proc" = none ]; then
    uncertain='"uncertain": \["blacklistadd e", "blacklistadd f"\]'
  else
    uncertain='blacklistadd f not sent; .*"uncertain": \["blacklistadd e"\]'
  fi
  check "dropped connection, retries $retries, /proc $proc: d carried out, e may have been" \
    grep -q "\"commands\": \\[\"blacklistadd d\"\\], .*$uncertain" "$work/client.out"
  check "dropped connection, retries $retries, /proc $proc: the record was read and removed" \
    test -z "$(ls -A "$chroot/tmp" | grep veycall-run)"
  [ "$proc" = none ] || umount "$chroot/proc"
done
rmdir "$chroot/proc"
client "{executable: /usr/bin/veycall, state: absent}"
check "absent: removed (status $status)" test ! -e "$chroot/usr/bin/veycall"

# A login user who may not write there, becoming root with su: the file lands all the same.
sed -i 's/ansible_user: root/ansible_user: device/' "$work/inventory.yml"
client "{src: $veycall, executable: /usr/local/bin/veycall}" -e ansible_become=true \
  -e ansible_become_method=ansible.builtin.su -e ansible_become_password=device-secret
check "become: put where the login user cannot write (status $status)" cmp "$veycall" "$chroot/usr/local/bin/veycall"
check "become: mode 0755, root's" test "$(stat -c '%a %u' "$chroot/usr/local/bin/veycall")" = "755 0"
check "become: the version and the sha256 checksum in the result" \
  grep -q "\"checksum\": \"$(sha256sum <"$veycall" | cut -d ' ' -f 1)\", .*\"version\": \"veycall " "$work/client.out"
check "become: nothing left in the login user's home or beside it" \
  test -z "$(ls -A "$chroot/home/device" | grep -v '^\.ansible$')" -a "$(ls -A "$chroot/usr/local/bin")" = veycall
module_task veycall.device.package "{src: $own, executable: /usr/local/bin/veycall, state: absent}" \
  -e ansible_become=true -e ansible_become_method=ansible.builtin.su -e ansible_become_password=device-secret
for method in piped smart; do
  mkdir -p "$work/hostile"
  file="$work/hostile/\$(touch\${IFS}PWNED5)_1.0_all.ipk"
  ipk "$file" '$(touch${IFS}PWNED5)' 1.0 all
  module_task veycall.device.package "{src: '$file', executable: /usr/local/bin/veycall}" -e ansible_become=true \
    -e ansible_become_method=ansible.builtin.su -e ansible_become_password=device-secret \
    -e ansible_ssh_transfer_method=$method
  check "become, a hostile name ($method): installed, nothing ran, nothing left (status $status)" \
    test "$status" -eq 0 -a -z "$(find "$chroot" -name 'PWNED*')" -a -z "$(ls -A "$chroot/tmp")" \
    -a -z "$(ls -A "$chroot/home/device" | grep -v '^\.ansible$')"
  rm -rf "$work/hostile"
done
module_task veycall.device.package "{src: $own, executable: /usr/local/bin/veycall}" -e ansible_become=true \
  -e ansible_become_method=ansible.builtin.su -e ansible_become_password=device-secret
check "become: src replaces the package from the file (status $status)" \
  grep -q '"installurl /tmp/plugin-own_2.0.0_all.ipk"' "$work/client.out"
check "become: src leaves nothing in /tmp or the login user's home" \
  test -z "$(ls -A "$chroot/tmp")" -a -z "$(ls -A "$chroot/home/device" | grep -v '^\.ansible$')"
finish "collection over ssh" "veycall.device on a device with busybox and veycall alone"
