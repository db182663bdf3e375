#!/usr/bin/env python3
# A stand-in for the tor program in tests: reads the torrc given with -f,
# writes tor's bootstrap lines to its log and then serves SOCKS5 (no
# authentication, CONNECT only) on the SocksPort, relaying to the target.
# Every CONNECT target is appended to "standin-connections.log" in the
# DataDirectory, and its pid to "standin.pid" there. A name under ".test" is served by 127.0.0.1.
# Connections to this machine leave from 127.0.0.2, so a site here tells
# requests that came through the stand-in from direct ones.
# TOR_STANDIN_MODE: "ok" (default), "fail" (exits with code 3
# after a log line), "hang" (never finishes bootstrapping).
# Like tor, it ends once the process named by __OwningControllerProcess is
# gone. TOR_STANDIN_PID_FILE, when set, also gets its pid appended, outside
# the data folder that a private session removes.
import os
import socket
import struct
import sys
import threading
import time


def read_torrc(path):
    conf = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition(" ")
            conf[key] = value
    return conf


def log(path, text):
    with open(path, "a", encoding="utf-8") as f:
        f.write(time.strftime("%b %d %H:%M:%S.000") + " [notice] " + text + "\n")


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def pipe(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    finally:
        try:
            dst.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def serve(conn, record):
    try:
        ver, n = recv_exact(conn, 2)
        recv_exact(conn, n)
        conn.sendall(b"\x05\x00")
        ver, cmd, _, atyp = recv_exact(conn, 4)
        if atyp == 1:
            host = socket.inet_ntoa(recv_exact(conn, 4))
        elif atyp == 3:
            host = recv_exact(conn, recv_exact(conn, 1)[0]).decode()
        else:
            host = socket.inet_ntop(socket.AF_INET6, recv_exact(conn, 16))
        port = struct.unpack(">H", recv_exact(conn, 2))[0]
        with open(record, "a", encoding="utf-8") as f:
            f.write("%s:%d\n" % (host, port))
        try:
            # Names under ".test" stand for sites: they are served locally.
            target = "127.0.0.1" if host.endswith(".test") else host
            # From a loopback address of its own, so a site on this machine
            # tells what came through Tor from what came directly.
            source = ("127.0.0.2", 0) if target.startswith("127.") else None
            up = socket.create_connection((target, port), timeout=10, source_address=source)
            up.settimeout(None)
        except OSError:
            conn.sendall(b"\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00")
            return
        conn.sendall(b"\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x00")
        threading.Thread(target=pipe, args=(up, conn), daemon=True).start()
        pipe(conn, up)
    except (EOFError, OSError):
        pass


def watch_owner(pid):
    while True:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            os._exit(0)
        except PermissionError:
            pass
        time.sleep(0.2)


def main():
    conf = read_torrc(sys.argv[sys.argv.index("-f") + 1])
    if "__OwningControllerProcess" in conf:
        owner = int(conf["__OwningControllerProcess"])
        threading.Thread(target=watch_owner, args=(owner,), daemon=True).start()
    extra_pid_file = os.environ.get("TOR_STANDIN_PID_FILE")
    if extra_pid_file:
        with open(extra_pid_file, "a", encoding="utf-8") as f:
            f.write("%d\n" % os.getpid())
    logfile = conf["Log"].split(" ", 2)[2]
    data_dir = conf["DataDirectory"].strip('"')
    host, _, port = conf["SocksPort"].rpartition(":")
    mode = os.environ.get("TOR_STANDIN_MODE", "ok")
    with open(os.path.join(data_dir, "standin.pid"), "w", encoding="utf-8") as f:
        f.write(str(os.getpid()))
    log(logfile, "Tor 0.4.7.16 running on Linux.")
    if mode == "fail":
        log(logfile, "Could not bind to 127.0.0.1: Address already in use.")
        sys.exit(3)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((host, int(port)))
    listener.listen(64)
    log(logfile, "Bootstrapped 0% (starting): Starting")
    if mode == "hang":
        while True:
            time.sleep(60)
    log(logfile, "Bootstrapped 50% (loading_descriptors): Loading relay descriptors")
    log(logfile, "Bootstrapped 100% (done): Done")
    record = os.path.join(data_dir, "standin-connections.log")
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, record), daemon=True).start()


main()
