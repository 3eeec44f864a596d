#!/bin/bash
# A service that answers before it has read the request whole (RFC 9112 section 9.5): with send and
# receive buffers made small in a network namespace of its own (loopback alone) and a 120 KB
# argument, the request cannot go out before the answer comes. What the service sent is read and
# taken: an early 413 whose service then closes (and so resets the connection) is status 3 with its
# body printed; an early 200 from a service that never reads is status 0; a reply that stops inside
# its head is status 4. -v says that the service answered first.
# Usage: early_reply_test.sh VEYCALL
source "$(dirname "$0")/netns.sh"
set -euo pipefail
veycall=$1
source "$(dirname "$0")/checks.sh"
echo "4096 4096 4096" >/proc/sys/net/ipv4/tcp_wmem
echo "4096 4096 4096" >/proc/sys/net/ipv4/tcp_rmem
work=$(mktemp -d)
# One listener per answer; each takes a connection, reads a little or nothing, answers, and then
# closes at once or holds the connection without reading. Says when all listen by a ready file.
start_listener "$work" '
import socket, sys, threading, time
answers = {
    7126: (b"HTTP/1.1 413 Payload Too Large\r\nContent-Length: 14\r\n\r\n{\"result\":413}", True),
    7127: (b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", False),
    7128: (b"HTTP/1.1 200", True),
}
def serve(listener, answer, close):
    while True:
        connection, _ = listener.accept()
        connection.recv(1000)
        connection.sendall(answer)
        if close:
            connection.close()
        else:
            threading.Thread(target=time.sleep, args=(30,), daemon=True).start()
            held.append(connection)
held = []
for port, (answer, close) in answers.items():
    listener = socket.socket()
    listener.bind(("127.0.0.1", port))
    listener.listen(4)
    threading.Thread(target=serve, args=(listener, answer, close), daemon=True).start()
open(sys.argv[1], "w").close()
time.sleep(60)'
large=$(head -c 120000 /dev/zero | tr '\0' x)

# PORT: runs veycall -v installurl with the large argument; sets $status.
run() {
  status=0
  timeout 30 "$veycall" -v --max-time 10 -p "$1" installurl "$large" >"$work/out" 2>"$work/err" || status=$?
}

run 7126
check "an early 413: status 3 (got $status)" test "$status" -eq 3
check "an early 413: its body printed: $(cat "$work/out")" test "$(cat "$work/out")" = $'{\n    "result":413\n}'
check "an early 413: -v says the service answered first" \
  grep -qx '\* the service answered before the request was written whole' "$work/err"
check "an early 413: its head traced" grep -qx '< HTTP/1.1 413 Payload Too Large' "$work/err"

run 7127
check "an early 200: status 0 (got $status)" test "$status" -eq 0
check "an early 200: its body printed: $(cat "$work/out")" test "$(cat "$work/out")" = $'{\n    \n}'
check "an early 200: -v says the service answered first" \
  grep -qx '\* the service answered before the request was written whole' "$work/err"

run 7128
check "a reply cut inside its head: status 4 (got $status)" test "$status" -eq 4
check "a reply cut inside its head: one report: $(cat "$work/out")" \
  grep -qx 'send http request failed, POST http://127.0.0.1:7128/veyipkSvr/installUrl: read: .*' "$work/out"
finish "an early reply"
