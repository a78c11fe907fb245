#!/usr/bin/env python3
"""Sends one control command to a running devsim started with --control SOCKET and prints
its answer, e.g.  scripts/devsim_ctl.py build/demo-devsim.sock drop VSIM000001SIMAA"""
import socket
import sys


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(5)
        s.connect(sys.argv[1])
        s.sendall((" ".join(sys.argv[2:]) + "\n").encode())
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
    text = answer.decode(errors="replace").strip()
    print(text)
    return 0 if text.startswith("ok") else 1


if __name__ == "__main__":
    sys.exit(main())
