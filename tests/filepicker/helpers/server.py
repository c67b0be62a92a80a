#!/usr/bin/env python3
# Stands in for the main program: serves the file-dialog program two
# connections on a private endpoint, giving it the request in a file, and
# writes down the two messages it sent.
#   server.py PROGRAM FOLDER REQUEST OUT [ARGUMENT ...]
# Without arguments the program gets "_spawnl" "two" and the endpoint.
import os
import socket
import subprocess
import sys

program, folder, request_file, out = sys.argv[1:5]
arguments = sys.argv[5:]
os.makedirs(folder, mode=0o700, exist_ok=True)
os.chmod(folder, 0o700)
path = os.path.join(folder, "kxtest")
server = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
server.bind(path)
server.listen(1)
server.settimeout(0.2)
if not arguments:
    arguments = ["_spawnl", "two", "\\\\.\\pipe\\kxtest"]
child = subprocess.Popen([program] + arguments, env=dict(os.environ, PLATFORM_PIPE_NS=folder))
with open(request_file, "rb") as f:
    request = f.read()
messages = []
while len(messages) < 2:
    try:
        connection, _ = server.accept()
    except socket.timeout:
        if child.poll() is not None:
            break
        continue
    messages.append(connection.recv(4096))
    connection.send(request)
    connection.recv(4096)  # the program closes after reading the reply
    connection.close()
child.wait(timeout=30)
os.unlink(path)
for i, message in enumerate(messages):
    with open("%s.%d" % (out, i + 1), "wb") as f:
        f.write(message)
