#!/usr/bin/env python3
"""Faults shelfcats-server must ride out, measured on a running server on
127.0.0.1 (its process id is needed for the memory figures):

  bench/server_faults.py chunked --port P --pid PID
      four 512 MiB chunked bodies sent at once; prints the server's resident
      memory before, its peak (VmHWM) after, and what each sender was told.

  bench/server_faults.py stall --port P --pg-dir DIR [--seconds 10]
      a write every 100 ms for 5 s, then every PostgreSQL process of the
      cluster in DIR stopped (SIGSTOP) for the given seconds, then continued;
      prints the slowest answer during the stall, the status counts, and how
      long after SIGCONT the first write succeeded again.

Bounded in time and count; traffic to 127.0.0.1 only.
"""

import argparse
import http.client
import json
import os
import signal
import socket
import threading
import time


def vm(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) // 1024  # MiB
    return -1


def signin(port):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    c.request("POST", "/v1/signin", "{}", {"Content-Type": "application/json"})
    body = json.loads(c.getresponse().read())
    return body["playerId"], body["token"]


def chunked(args):
    player, token = signin(args.port)
    before = vm(args.pid, "VmRSS")
    told = []

    def send():
        s = socket.create_connection(("127.0.0.1", args.port))
        s.settimeout(10)
        s.sendall((f"PUT /v1/db/{player}/name HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer {token}\r\n"
                   "Transfer-Encoding: chunked\r\n\r\n").encode())
        chunk = b"10000\r\n" + b"n" * 0x10000 + b"\r\n"
        sent = 0
        try:
            while sent < 512 << 20:
                s.sendall(chunk)
                sent += 0x10000
        except OSError:
            pass
        try:
            answer = s.recv(200).split(b"\r\n")[0].decode()
        except OSError as e:
            answer = f"no answer ({e})"
        told.append(f"{answer} after {sent >> 10} KiB sent")
        s.close()

    threads = [threading.Thread(target=send) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print(f"server RSS before: {before} MiB; peak after four 512 MiB chunked bodies: {vm(args.pid, 'VmHWM')} MiB")
    for t in told:
        print("  ", t)


def stall(args):
    player, token = signin(args.port)
    pidfile = os.path.join(args.pg_dir, "postmaster.pid")
    if not os.path.exists(pidfile):
        pidfile = os.path.join(args.pg_dir, "data", "postmaster.pid")  # scripts/postgres.sh keeps it there
    with open(pidfile) as f:
        postmaster = int(f.readline())
    children = [int(p) for p in os.popen(f"ps -o pid= --ppid {postmaster}").read().split()]
    pids = [postmaster] + children
    results = []  # (sent at, seconds, status)
    stop_at, cont_at = 5.0, 5.0 + args.seconds
    began = time.monotonic()
    stopped = False
    n = 0
    while time.monotonic() - began < cont_at + 5.0:
        now = time.monotonic() - began
        if not stopped and now >= stop_at and now < cont_at:
            for p in pids:
                os.kill(p, signal.SIGSTOP)
            stopped = True
        if stopped and now >= cont_at:
            for p in pids:
                os.kill(p, signal.SIGCONT)
            stopped = False
        t = time.monotonic()
        try:
            c = http.client.HTTPConnection("127.0.0.1", args.port, timeout=15)
            c.request("PUT", f"/v1/db/{player}/s_stall", str(n),
                      {"Authorization": "Bearer " + token, "Content-Type": "application/json"})
            status = c.getresponse().status
        except OSError:
            status = -1
        results.append((t - began, time.monotonic() - t, status))
        n += 1
        time.sleep(0.1)
    if stopped:
        for p in pids:
            os.kill(p, signal.SIGCONT)
    during = [r for r in results if stop_at <= r[0] < cont_at]
    after = [r for r in results if r[0] >= cont_at]
    counts = {}
    for r in during:
        counts[r[2]] = counts.get(r[2], 0) + 1
    first_ok = next((r[0] + r[1] - cont_at for r in after if r[2] == 200), None)
    print(f"PostgreSQL ({len(pids)} processes) stopped {args.seconds:.0f} s: {len(during)} writes sent meanwhile,"
          f" statuses {counts}, slowest answer {max(r[1] for r in during):.2f} s")
    print(f"first acknowledged write {first_ok:.2f} s after SIGCONT" if first_ok is not None
          else "no write succeeded after SIGCONT")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("what", choices=["chunked", "stall"])
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--pid", type=int)
    p.add_argument("--pg-dir")
    p.add_argument("--seconds", type=float, default=10.0)
    args = p.parse_args()
    chunked(args) if args.what == "chunked" else stall(args)


if __name__ == "__main__":
    main()
