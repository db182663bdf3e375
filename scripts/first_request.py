#!/usr/bin/env python3
"""When each program's first page request reaches a local server, and when its load event does.

Starts each program N times, interleaved (a fresh data folder each time), on
one local page, and prints per program the medians of: the page's request
arriving (ms since the program was spawned), its load event's beacon arriving,
and the time between the two (the page's own work, document-start scripts
included). Any WebKitGTK browser that takes an address as its last argument
can be compared; a program is given as one word list ("env X=1 prog" works).

Usage: first_request.py [--runs N] PROGRAM...   (under Xvfb and a D-Bus session)
"""
import argparse, os, statistics, subprocess, tempfile, time
from bench_proc import end_run

# The same page and server as the start-up trace's.
from startup_trace import Seen, interleaved, serve_page


def run_one(program, url):
    home = tempfile.mkdtemp(prefix='first-request-')
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + '/data', XDG_CONFIG_HOME=home + '/config',
               XDG_CACHE_HOME=home + '/cache', LUMRA_DATA_DIR=home + '/lumra')
    Seen.page = None
    Seen.loaded.clear()
    t0 = time.monotonic()
    proc = subprocess.Popen(program.split() + [url], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                            start_new_session=True)
    ok = Seen.loaded.wait(60)
    t1 = time.monotonic()
    end_run(proc, home)
    if not ok or Seen.page is None:
        return None
    return (Seen.page - t0) * 1000, (t1 - t0) * 1000


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--runs', type=int, default=9)
    ap.add_argument('programs', nargs='+')
    a = ap.parse_args()
    url = serve_page()
    results = interleaved(a.programs, a.runs, lambda p: run_one(p, url))
    print(f"{'program':60} {'request':>8} {'load':>8} {'between':>8}  (ms, medians)")
    for p, rs in results.items():
        if not rs:
            print(f"{p[:60]:60} no run reached the page")
            continue
        print(f"{p[:60]:60} {statistics.median(q for q, _ in rs):8.0f} {statistics.median(l for _, l in rs):8.0f} "
              f"{statistics.median(l - q for q, l in rs):8.0f}  ({len(rs)}/{a.runs} runs)")
    return 0


if __name__ == '__main__':
    raise SystemExit(main())
