#!/usr/bin/env python3
"""The program's start-up trace, from process start to the first page's request.

Starts the program N times (fresh data folder each time) on one local page
with LUMRA_STARTUP_TRACE set, reads its "startup: {ms} ms  {step}" log lines
and prints, per step, the median time since the process started and the
median time the step took after the one before it. The process start is the
instant this script spawned it; the program logs where its steady clock stood
when run began ("run: steady clock {ms}"), which is the same clock as this
script's, so the time before run (loading the libraries, the command line,
the single-instance lock, the log) shows as the gap of "run: enter". Two rows come from
the local server: the page's request arriving and its load event's beacon.

Usage: startup_trace.py [--runs N] PROGRAM   (under Xvfb and a D-Bus session)
"""
import argparse, glob, http.server, os, re, statistics, subprocess, tempfile, threading, time
from bench_proc import end_run

PAGE = b"""<!doctype html><html><head><title>trace page</title></head><body><h1>Trace</h1><p>%s</p>
<script>addEventListener('load',()=>{fetch('/loaded?'+Date.now())})</script></body></html>""" % (b"lorem ipsum " * 200)
LINE = re.compile(r'startup: (\d+) ms  (.*)$')


class Seen:
    page = None
    loaded = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a):
        pass

    def do_GET(self):
        if self.path.startswith('/loaded'):
            Seen.loaded.set()
            self.send_response(204)
            self.end_headers()
            return
        if Seen.page is None:
            Seen.page = time.monotonic()
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)


def step_name(text):
    # Tab ids and addresses differ between runs; the step is the same.
    text = re.sub(r'http://127\.0\.0\.1:\d+/\S*', 'PAGE', text)
    return re.sub(r'\btab \d+', 'tab N', re.sub(r'startup_ms=\d+', 'startup_ms', text))


def trace_steps(text, t0):
    """The program's trace steps in the order written, as (step, ms since it was
    spawned at t0), or None when the log holds no steady-clock line."""
    clock = None
    steps = {}
    for line in text.splitlines():
        m = LINE.search(line)
        if not m:
            continue
        name = step_name(m.group(2))
        if name.startswith('run: steady clock '):
            clock = int(name.split()[-2]) / 1e6
        else:
            steps.setdefault(name, int(m.group(1)))
    if clock is None:
        return None
    before_run = (clock - t0) * 1000
    return [(name, before_run + ms) for name, ms in steps.items()]


def serve_page():
    """Serves the trace page on 127.0.0.1 from a thread; returns its address."""
    srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    return f'http://127.0.0.1:{srv.server_port}/page.html'


def interleaved(programs, runs, run_one):
    """Each program run in turn, `runs` times over; the results that came, per program."""
    results = {p: [] for p in programs}
    for _ in range(runs):
        for p in programs:
            r = run_one(p)
            if r:
                results[p].append(r)
    return results


def run_one(program, url):
    home = tempfile.mkdtemp(prefix='trace-home-')
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + '/data', XDG_CONFIG_HOME=home + '/config',
               XDG_CACHE_HOME=home + '/cache', LUMRA_DATA_DIR=home + '/lumra', LUMRA_STARTUP_TRACE='1')
    Seen.page = None
    Seen.loaded.clear()
    t0 = time.monotonic()
    proc = subprocess.Popen([program, url], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                            start_new_session=True)
    ok = Seen.loaded.wait(60)
    t_loaded = time.monotonic()
    deadline = time.monotonic() + 20
    text = ''
    while ok and time.monotonic() < deadline:   # the load's own trace line follows the beacon closely
        for log in glob.glob(os.path.join(home, 'lumra', '**', 'lumra.log'), recursive=True):
            try:
                with open(log, encoding='utf-8', errors='replace') as f:
                    text = f.read()
            except OSError:
                pass
        if 'first load finished' in text:
            break
        time.sleep(0.1)
    end_run(proc, home)
    if not ok:
        return None
    rows = trace_steps(text, t0)
    if rows is None:
        return None
    rows.append(('server: page request arrived', (Seen.page - t0) * 1000 if Seen.page else float('nan')))
    rows.append(('server: load beacon arrived', (t_loaded - t0) * 1000))
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('program')
    a = ap.parse_args()
    url = serve_page()
    runs = [r for r in (run_one(a.program, url) for _ in range(a.runs)) if r]
    if not runs:
        print('trace: no run reached the page')
        return 1
    names = []
    for r in runs:
        for name, _ in r:
            if name not in names:
                names.append(name)
    at = {n: statistics.median(v for r in runs for k, v in r if k == n) for n in names}
    # Steps in the order they happened (by median time), each with its gap.
    print(f"{'ms since process start':>22} {'+ms':>6}  step   ({len(runs)}/{a.runs} runs, medians)")
    prev = 0.0
    for name in sorted(names, key=lambda n: at[n]):
        print(f"{at[name]:22.0f} {at[name] - prev:6.0f}  {name}")
        prev = at[name]
    return 0


if __name__ == '__main__':
    raise SystemExit(main())
