#!/usr/bin/env python3
"""Memory of one browser window holding 1, 10 and 30 local pages, side by side.

For each browser command and each page count: start the browser with a fresh
HOME and data folder on the first local page, then hand every next page to
the running instance (the same command again, as a desktop does), each time
waiting until that page's load event reaches the local server. After a settle
pause the proportional memory (PSS) of the first process's whole tree is
summed, then the tree is stopped. Runs are interleaved (A, B, A, B ...) so the
machine's load meets every browser alike; medians are printed with the cost of
each further tab between the counts.

Usage: tabs_pss.py [--runs N] [--counts 1,10,30] [--settle S] NAME=FIRST[|NEXT]...
FIRST starts the browser, NEXT (default: FIRST) hands it a further page; each
gets the address appended. Run under Xvfb and a D-Bus session, e.g.
  xvfb-run -a dbus-run-session -- env WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 \
    scripts/tabs_pss.py lumra=build-release/browser/src/main/lumra \
    "gnome-web=epiphany-browser --new-window|epiphany-browser"
"""
import argparse, http.server, os, shlex, statistics, subprocess, tempfile, threading, time
from bench_proc import end_run

BODY = b"lorem ipsum " * 200


class Beacons:
    lock = threading.Lock()
    seen = set()
    cond = threading.Condition(lock)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a):
        pass

    def do_GET(self):
        if self.path.startswith('/loaded/'):
            with Beacons.cond:
                Beacons.seen.add(self.path.split('/')[2])
                Beacons.cond.notify_all()
            self.send_response(204)
            self.end_headers()
            return
        key = self.path.strip('/').split('/')[-1].split('?')[0]
        page = (b"<!doctype html><html><head><title>page %s</title></head><body><h1>Page %s</h1><p>%s</p>"
                b"<script>addEventListener('load',()=>{fetch('/loaded/%s')})</script></body></html>"
                % (key.encode(), key.encode(), BODY, key.encode()))
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(page)))
        self.end_headers()
        self.wfile.write(page)


def wait_beacon(key, limit):
    deadline = time.monotonic() + limit
    with Beacons.cond:
        while key not in Beacons.seen:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            Beacons.cond.wait(left)
    return True


def tree(pid):
    kids = {}
    for line in subprocess.run(['ps', '-e', '-o', 'pid=,ppid='], capture_output=True, text=True).stdout.splitlines():
        p = line.split()
        if len(p) == 2:
            kids.setdefault(int(p[1]), []).append(int(p[0]))
    res, todo = [], [pid]
    while todo:
        q = todo.pop()
        res.append(q)
        todo += kids.get(q, [])
    return res


def pss_mib(pids):
    total = 0
    for p in pids:
        try:
            with open(f'/proc/{p}/smaps_rollup') as f:
                for line in f:
                    if line.startswith('Pss:'):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def run_one(first, nxt, base, count, settle, run_id):
    home = tempfile.mkdtemp(prefix='tabs-home-')
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + '/data', XDG_CONFIG_HOME=home + '/config',
               XDG_CACHE_HOME=home + '/cache', LUMRA_DATA_DIR=home + '/lumra')
    keys = [f'{run_id}-{i}' for i in range(count)]
    t0 = time.monotonic()
    proc = subprocess.Popen(first + [f'{base}/{keys[0]}'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=env, start_new_session=True)
    loaded = wait_beacon(keys[0], 60)
    for key in keys[1:]:
        if not loaded:
            break
        subprocess.run(nxt + [f'{base}/{key}'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                       timeout=60)
        loaded = wait_beacon(key, 60)
    seconds = time.monotonic() - t0
    time.sleep(settle)
    pids = tree(proc.pid)
    pss = pss_mib(pids)
    end_run(proc, home)
    return (seconds, pss, len(pids)) if loaded else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--runs', type=int, default=3)
    ap.add_argument('--counts', default='1,10,30')
    ap.add_argument('--settle', type=float, default=5.0)
    ap.add_argument('browsers', nargs='+')
    a = ap.parse_args()
    counts = [int(c) for c in a.counts.split(',')]
    srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    base = f'http://127.0.0.1:{srv.server_port}/page'
    specs = []
    for b in a.browsers:
        name, cmds = b.split('=', 1)
        first, _, nxt = cmds.partition('|')
        specs.append((name, shlex.split(first), shlex.split(nxt or first)))
    results = {}
    n = 0
    for i in range(a.runs):
        for count in counts:
            for name, first, nxt in specs:   # interleaved: every browser meets the same load
                n += 1
                results.setdefault((name, count), []).append(run_one(first, nxt, base, count, a.settle, n))
    print(f"{'browser':10} {'pages':>5} {'PSS MiB':>8} {'procs':>5} {'seconds':>7} {'MiB/further tab':>15}")
    for name, _, _ in specs:
        prev = None
        for count in counts:
            ok = [r for r in results[(name, count)] if r]
            if not ok:
                print(f"{name:10} {count:5} {'no load':>8}")
                prev = None
                continue
            pss = statistics.median(r[1] for r in ok)
            per = f"{(pss - prev[1]) / (count - prev[0]):15.1f}" if prev else f"{'':15}"
            print(f"{name:10} {count:5} {pss:8.0f} {statistics.median(r[2] for r in ok):5.0f} "
                  f"{statistics.median(r[0] for r in ok):7.1f} {per}  ({len(ok)}/{len(results[(name, count)])} loaded)")
            prev = (count, pss)


if __name__ == '__main__':
    main()
