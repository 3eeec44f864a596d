#!/bin/bash
# A request that cannot be written whole before --max-time runs out: a peer that never reads, and
# send and receive buffers made small in a network namespace of its own (loopback alone). The
# trace shows the request marked as not sent, the report says "write: timed out", and the status
# is 2: nothing was delivered; with --json, the finding is not-sent.
# Usage: request_not_sent_test.sh VEYCALL
source "$(dirname "$0")/netns.sh"
set -euo pipefail
veycall=$1
source "$(dirname "$0")/checks.sh"
echo "4096 4096 4096" >/proc/sys/net/ipv4/tcp_wmem
echo "4096 4096 4096" >/proc/sys/net/ipv4/tcp_rmem

work=$(mktemp -d)
# Listens on 127.0.0.1:7125 and never accepts, so nothing is ever read.
start_listener "$work" 'import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 7125))
s.listen(1)
open(sys.argv[1], "w").close()
time.sleep(30)'
status=0
timeout 30 "$veycall" -v --max-time 1 -p 7125 install "$(head -c 120000 /dev/zero | tr '\0' x)" \
  >"$work/out" 2>"$work/err" || status=$?
check "status 2 (got $status)" test "$status" -eq 2
check "the report: $(cat "$work/out")" test "$(cat "$work/out")" = \
  "send http request failed, POST http://127.0.0.1:7125/veyipkSvr/install: write: timed out"
check "the trace marks the request as not sent" grep -qx '\* the request above was not sent whole' "$work/err"
check "the trace shows the request before the mark" grep -q '^> POST /veyipkSvr/install HTTP/1.1$' "$work/err"
# The same with --json: the finding not-sent, in a document with the same status.
status=0
timeout 30 "$veycall" --json --max-time 1 -p 7125 install "$(head -c 120000 /dev/zero | tr '\0' x)" \
  >"$work/out" 2>"$work/err" || status=$?
check "--json: status 2 (got $status)" test "$status" -eq 2
check "--json: not-sent, exit status 2: $(head -c 300 "$work/out")" \
  grep -q '"connected":true,.*"finding":"not-sent","exit_status":2,' "$work/out"
finish "a request not written whole"
