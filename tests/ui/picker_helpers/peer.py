#!/usr/bin/env python3
# Stands in for the file-dialog program: fetches the request, records it and
# answers as PEER_MODE says.
import os
import socket
import sys
import time

ZEROS = b"\0" * 2000
prefix = "\\\\.\\pipe\\"
out = os.environ["PEER_OUT"]
mode = os.environ.get("PEER_MODE", "answer")
name = sys.argv[3] if len(sys.argv) > 3 else ""
path = os.path.join(os.environ["PLATFORM_PIPE_NS"], name[len(prefix):])
with open(out + ".argv", "w") as f:
    f.write("\n".join(sys.argv[1:]))


def call(message):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    for _ in range(500):
        try:
            s.connect(path)
            break
        except (FileNotFoundError, ConnectionRefusedError):
            time.sleep(0.01)
    s.send(message)
    reply = s.recv(4096)
    s.close()
    return reply


if mode == "exit":
    sys.exit(0)
if mode == "slow":
    time.sleep(0.3)
if mode == "intruder":
    pid = os.fork()
    if pid == 0:
        try:
            got = call(ZEROS)
        except OSError:
            got = b""
        with open(out + ".intruder", "w") as f:
            f.write("served" if got else "dropped")
        os._exit(0)
    os.waitpid(pid, 0)
with open(out, "wb") as f:
    f.write(call(ZEROS))
if mode == "one":
    sys.exit(0)
answers = {
    "nonul": b"x" * 2000,
    "long": (b"/" + b"a" * 299).ljust(2000, b"\0"),
    "cancel": ZEROS,
}
answer = answers.get(mode, os.environ.get("PEER_ANSWER", "/w/part.kx6").encode().ljust(2000, b"\0"))
call(answer)
