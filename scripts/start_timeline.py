#!/usr/bin/env python3
"""Where a WebKitGTK browser's first page spends its time, process by process.

Starts each program N times, interleaved (a fresh data folder each time), on
the start-up trace's local page, while perf records the whole system's
process starts and context switches. Per program it prints the medians of:
- when each of its processes was started (the engine's network and web
  processes, in the order they came), ms since the program was spawned;
- the program's own trace steps, when it writes them (LUMRA_STARTUP_TRACE);
- the page's request and its load event's beacon reaching the local server;
- when the window first shows the page and, for this program, its bars (the
  first pixels of the active tab's badge), read off the screen;
- the first web process's time on a CPU, asleep and waiting for a CPU, from
  its start to the page's request: the same work taking longer on a CPU is
  other processes starting beside it, not waiting on them.

Usage: start_timeline.py [--runs N] PROGRAM...   (under Xvfb and a D-Bus session,
as root for perf; a program is one word list: "env X=1 prog" works)
"""
import argparse, glob, os, re, statistics, subprocess, tempfile, threading, time
from bench_proc import end_run
from startup_trace import Seen, interleaved, serve_page, trace_steps

try:
    import gi
    gi.require_version('Gdk', '3.0')
    from gi.repository import Gdk
except (ImportError, ValueError):
    Gdk = None

PAGE_POINT = (640, 400)       # inside the page, below the bars
BADGE_BOX = (18, 14, 40, 30)  # the active tab's badge in a fresh profile


def watch_screen(t0, seen, stop):
    """Records when the page's white and the badge's green first show."""
    root = Gdk.get_default_root_window()
    x0, y0, x1, y1 = BADGE_BOX
    while not stop.is_set() and len(seen) < 2:
        now = time.monotonic()
        if 'page' not in seen:
            pb = Gdk.pixbuf_get_from_window(root, *PAGE_POINT, 1, 1)
            if pb and min(pb.get_pixels()[:3]) > 240:
                seen['page'] = now - t0
        if 'bars' not in seen:
            pb = Gdk.pixbuf_get_from_window(root, x0, y0, x1 - x0, y1 - y0)
            if pb:
                px, n = pb.get_pixels(), pb.get_n_channels()
                if any(px[i + 1] > px[i] + 60 and px[i + 1] > px[i + 2] + 60 for i in range(0, len(px) - 2, n)):
                    seen['bars'] = now - t0
        time.sleep(0.003)


def cpu_split(switches, tid, start, end):
    """ms on a CPU, asleep, and runnable but waiting, of one thread in [start, end]."""
    on = asleep = waiting = 0.0
    last, running, state = start, True, ''
    for t, prev, prev_state, nxt in switches:
        if t < start or t > end:
            continue
        if prev == tid and running:
            on += t - last
            last, running, state = t, False, prev_state
        elif nxt == tid and not running:
            if state.startswith('R'):
                waiting += t - last
            else:
                asleep += t - last
            last, running = t, True
    if running:
        on += end - last
    elif state.startswith('R'):
        waiting += end - last
    else:
        asleep += end - last
    return on, asleep, waiting


def read_perf(path, t0):
    out = subprocess.run(['perf', 'script', '-i', path, '-F', 'tid,time,event,trace', '--ns'], capture_output=True,
                         text=True).stdout
    execs, switches = [], []
    for line in out.splitlines():
        m = re.search(r'^\s*(\d+)\s+(\d+\.\d+):\s+sched:(\w+):\s*(.*)$', line)
        if not m:
            continue
        tid, t, event, rest = int(m.group(1)), (float(m.group(2)) - t0) * 1000, m.group(3), m.group(4)
        if event == 'sched_process_exec':
            name = re.search(r'filename=(\S+)', rest)
            if name and t >= 0:
                execs.append((t, tid, os.path.basename(name.group(1))))
        else:
            s = re.search(r'prev_pid=(\d+).*prev_state=(\S+).*next_pid=(\d+)', rest)
            if s:
                switches.append((t, int(s.group(1)), s.group(2), int(s.group(3))))
    return execs, switches


def program_steps(home, t0):
    """The program's own trace steps, ms since it was spawned."""
    text = ''
    for log in glob.glob(os.path.join(home, 'lumra', '**', 'lumra.log'), recursive=True):
        with open(log, encoding='utf-8', errors='replace') as f:
            text = f.read()
    return dict(trace_steps(text, t0) or [])


def run_one(program, url, with_perf):
    home = tempfile.mkdtemp(prefix='timeline-')
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + '/data', XDG_CONFIG_HOME=home + '/config',
               XDG_CACHE_HOME=home + '/cache', LUMRA_DATA_DIR=home + '/lumra', LUMRA_STARTUP_TRACE='1')
    perf_file = os.path.join(home, 'sched.data')
    perf = None
    if with_perf:
        perf = subprocess.Popen(['perf', 'record', '-q', '-a', '-k', 'mono', '-e', 'sched:sched_switch', '-e',
                                 'sched:sched_process_exec', '-o', perf_file],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)  # perf is recording before the program starts
    Seen.page = None
    Seen.loaded.clear()
    seen, stop = {}, threading.Event()
    t0 = time.monotonic()
    proc = subprocess.Popen(program.split() + [url], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                            start_new_session=True)
    watcher = threading.Thread(target=watch_screen, args=(t0, seen, stop), daemon=True) if Gdk else None
    if watcher:
        watcher.start()
    ok = Seen.loaded.wait(60)
    loaded = time.monotonic()
    deadline = loaded + 3
    while watcher and watcher.is_alive() and time.monotonic() < deadline:
        time.sleep(0.05)
    stop.set()
    row = {}
    if ok and Seen.page is not None:
        request = (Seen.page - t0) * 1000
        row['server: page request arrived'] = request
        row['server: load beacon arrived'] = (loaded - t0) * 1000
        for what, at in seen.items():
            row[f'screen: {what} shown'] = at * 1000
        row.update(program_steps(home, t0))
    if perf:
        perf.send_signal(2)  # SIGINT: perf writes its file and ends
        perf.wait()
    if row and perf:
        execs, switches = read_perf(perf_file, t0)
        names = {}
        for t, tid, name in execs:
            if not name.startswith('WebKit'):
                continue
            names[name] = names.get(name, 0) + 1
            row[f'process: {name} #{names[name]}'] = t
        webs = [(t, tid) for t, tid, name in execs if name == 'WebKitWebProcess']
        if webs and webs[0][0] < row['server: page request arrived']:
            on, asleep, waiting = cpu_split(switches, webs[0][1], webs[0][0], row['server: page request arrived'])
            row['first web process to the request: on a CPU'] = on
            row['first web process to the request: asleep'] = asleep
            row['first web process to the request: waiting for a CPU'] = waiting
    end_run(proc, home)
    return row or None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--runs', type=int, default=9)
    ap.add_argument('programs', nargs='+')
    a = ap.parse_args()
    with_perf = os.geteuid() == 0 and subprocess.run(['which', 'perf'], capture_output=True).returncode == 0
    url = serve_page()
    results = interleaved(a.programs, a.runs, lambda p: run_one(p, url, with_perf))
    for p, rows in results.items():
        print(f'== {p}  ({len(rows)}/{a.runs} runs reached the page; ms, medians)')
        names = {n for r in rows for n in r}
        timeline = sorted((n for n in names if not n.startswith('first web')),
                          key=lambda n: statistics.median(r[n] for r in rows if n in r))
        for n in timeline + sorted(n for n in names if n.startswith('first web')):
            values = [r[n] for r in rows if n in r]
            print(f'{statistics.median(values):8.0f}  {n}  ({len(values)}/{len(rows)})')
    return 0


if __name__ == '__main__':
    raise SystemExit(main())
