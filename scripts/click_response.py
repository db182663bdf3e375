#!/usr/bin/env python3
"""How soon the window answers a click while large profiles keep it busy.

Starts the program (an optimised build with the test driver,
LUMRA_TEST_HOOKS=ON) with a prepared profile, starts the heavy work by real
clicks, and meanwhile clicks the "+" of the tab strip again and again
through XTest. Each click is timed from the button's release to the first
change of the strip's pixels on the X server (the new tab drawn), which
needs the program's main thread; the new tab is then closed through the
test driver and the strip left to settle before the next click. The driver
is used only to find where a control lies, to set up (creating the vault,
closing tabs) and to tell when the work has ended; no measured step goes
through it. Four cases, each in a fresh profile:

  import   60,000 logins imported from a CSV file through the import panel
           (the file dialog answered with keys, as a person types a path)
  delete   after that import, one login deleted from the password panel,
           "+" clicked right after the confirmation (five times)
  scripts  50 userscripts just under 8 MiB each in the profile's folder:
           the time to a window that answers, then "+" clicked ten times
  bookmarks 200,000 bookmarks imported from another browser's profile (the
           import takes its first 5,000)
  sync     a sync file of 200,000 bookmarks merged by the settings' button

Prints per case and program the clicks made, their median and worst time
in ms, and how long the work took (for "scripts": from the start to a
window whose "+" shows), over --runs interleaved runs.

Usage: click_response.py [--runs N] [--cases import,delete,scripts,bookmarks,sync] NAME=PROGRAM...
Run under Xvfb and a D-Bus session (scripts/bench.sh --clicks does).
"""
import argparse, ctypes, json, os, re, shutil, socket, statistics, subprocess, tempfile, time
from bench_proc import end_run

LOGINS = 60_000
BOOKMARKS = 200_000
SCRIPTS = 50
SCRIPT_BYTES = 8 * 1024 * 1024 - 4096
BUSY = re.compile(r'^(Импорт паролей|Сохранение паролей|Импорт из .*|Синхронизация|.*: [0-9]+ из [0-9]+)…$')


class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int), ('format', ctypes.c_int),
                ('data', ctypes.c_void_p), ('byte_order', ctypes.c_int), ('bitmap_unit', ctypes.c_int),
                ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int), ('depth', ctypes.c_int),
                ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int), ('red_mask', ctypes.c_ulong),
                ('green_mask', ctypes.c_ulong), ('blue_mask', ctypes.c_ulong), ('obdata', ctypes.c_void_p),
                ('create_image', ctypes.c_void_p), ('destroy_image', ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


class Screen:
    """The X server: pixels of a rectangle, and clicks and keys through XTest."""

    def __init__(self):
        self.x = ctypes.CDLL('libX11.so.6')
        self.t = ctypes.CDLL('libXtst.so.6')
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.d = self.x.XOpenDisplay(None)
        if not self.d:
            raise SystemExit('click_response: no X display (run it under Xvfb)')
        self.root = self.x.XDefaultRootWindow(self.d)

    def grab(self, box):
        x, y, w, h = box
        img = self.x.XGetImage(self.d, self.root, x, y, w, h, ctypes.c_ulong(-1).value, 2)
        if not img:
            return b''
        data = ctypes.string_at(img.contents.data, img.contents.bytes_per_line * h)
        img.contents.destroy_image(ctypes.cast(img, ctypes.c_void_p))
        return data

    def move(self, x, y):
        self.t.XTestFakeMotionEvent(self.d, -1, int(x), int(y), 0)
        self.x.XSync(self.d, 0)

    def click(self, x, y):
        self.move(x, y)
        self.t.XTestFakeButtonEvent(self.d, 1, 1, 0)
        self.t.XTestFakeButtonEvent(self.d, 1, 0, 0)
        self.x.XSync(self.d, 0)


class Driver:
    """The program's test driver: one JSON request per line."""

    def __init__(self, path, proc):
        deadline = time.monotonic() + 120
        while True:
            try:
                self.s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.s.connect(path)
                break
            except OSError:
                self.s.close()
                if time.monotonic() > deadline or proc.poll() is not None:
                    raise SystemExit('click_response: the program gave no test driver (build it with LUMRA_TEST_HOOKS=ON)')
                time.sleep(0.02)
        self.buf = b''

    def ask(self, request):
        self.s.sendall(json.dumps(request).encode() + b'\n')
        while b'\n' not in self.buf:
            chunk = self.s.recv(1 << 20)
            if not chunk:
                raise SystemExit('click_response: the program closed its test driver')
            self.buf += chunk
        line, self.buf = self.buf.split(b'\n', 1)
        return json.loads(line)

    def state(self):
        return self.ask({'op': 'state'})['state']

    def ui(self, source):
        return self.ask({'op': 'script', 'target': 'ui', 'source': source}).get('result')

    def command(self, message):
        return self.ask({'op': 'command', 'text': json.dumps(message)})

    def wait(self, what, holds, limit=300):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if holds():
                return
            time.sleep(0.05)
        raise SystemExit(f'click_response: {what} never came')


def shown(selector):
    return ("(function(){var e=document.querySelector(%s);if(!e)return null;var r=e.getBoundingClientRect();"
            "if(r.width<=0||r.height<=0)return null;return [r.left,r.top,r.width,r.height];})()" % json.dumps(selector))


class Session:
    def __init__(self, program, home):
        self.home = home
        self.run_dir = tempfile.mkdtemp(prefix='clicks-run-')  # 0700, as the driver's socket needs
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + '/data', XDG_CONFIG_HOME=home + '/config',
                   XDG_CACHE_HOME=home + '/cache', LUMRA_DATA_DIR=home + '/lumra', XDG_RUNTIME_DIR=self.run_dir)
        sock = self.run_dir + '/driver.sock'
        self.t0 = time.monotonic()
        self.proc = subprocess.Popen(
            [program, '--update-feed', 'http://127.0.0.1:9/releases/latest', '--adblock-source',
             'https://127.0.0.1:9/adblock', '--test-driver', sock],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, start_new_session=True)
        self.screen = Screen()
        self.driver = Driver(sock, self.proc)
        self.driver.wait('the UI page', lambda: self.driver.state().get('ui_ready'))
        self.driver.wait('the "+" button', lambda: self.driver.ui(shown('[data-testid=new-tab]')))
        self.ready_s = time.monotonic() - self.t0
        self.origin = self.window_origin()

    def window_origin(self):
        wid = subprocess.run(['xdotool', 'search', '--sync', '--onlyvisible', '--name', '^LUMRA'],
                             capture_output=True, text=True, timeout=60).stdout.split()[0]
        geo = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', wid], capture_output=True, text=True).stdout
        vals = dict(line.split('=', 1) for line in geo.split())
        return int(vals['X']), int(vals['Y'])

    def end(self):
        end_run(self.proc, self.home)
        shutil.rmtree(self.run_dir, ignore_errors=True)

    def rect(self, selector):
        """The element's box in the window once it stands still (a panel slides in)."""
        r, last = None, None
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            r = self.driver.ui(shown(selector))
            if r is not None and r == last:
                return r
            last = r
            time.sleep(0.1)
        raise SystemExit(f'click_response: {selector} never showed')

    def press(self, selector):
        x, y, w, h = self.rect(selector)
        self.screen.click(self.origin[0] + x + w / 2, self.origin[1] + y + h / 2)

    def steady(self, box, limit=10):
        last = self.screen.grab(box)
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.screen.grab(box)
            if now == last:
                return now
            last = now
        return last

    def plus_target(self):
        """Where "+" lies and the strip's box, the pointer resting on it."""
        x, y, w, h = self.rect('[data-testid=new-tab]')
        sx, sy, sw, sh = self.driver.ui(
            "(function(){var r=document.querySelector('[data-testid=new-tab]').parentElement.getBoundingClientRect();"
            "return [r.left,r.top,r.width,r.height];})()")
        at = (self.origin[0] + x + w / 2, self.origin[1] + y + h / 2)
        box = (self.origin[0] + int(sx), self.origin[1] + int(sy), max(1, int(sw)), max(1, int(sh)))
        self.screen.move(*at)
        return at, box

    def plus_click(self, before=None, limit=120):
        """One click on "+": ms to the strip's first change; the new tab is closed again."""
        tabs = len(self.driver.state()['tabs'])
        at, box = self.plus_target()
        base = self.steady(box)
        if before:
            before()
        t0 = time.monotonic()
        self.screen.click(*at)
        while self.screen.grab(box) == base:
            if time.monotonic() - t0 > limit:
                return None
            time.sleep(0.001)
        ms = (time.monotonic() - t0) * 1000
        self.driver.wait('the new tab', lambda: len(self.driver.state()['tabs']) == tabs + 1)
        self.driver.command({'cmd': 'closeTab'})
        self.driver.wait('the tab closed', lambda: len(self.driver.state()['tabs']) == tabs)
        return ms

    def answer_file_dialog(self, title, path):
        # The dialog gives no sign when it takes keys: until it closes the
        # path is typed again, as the end-to-end tests do.
        script = ('name="$2"\n'
                  'xdotool search --sync --onlyvisible --name "$name" >/dev/null || exit 1\n'
                  'for attempt in 1 2 3 4 5 6; do\n'
                  '  id=$(xdotool search --onlyvisible --name "$name" | head -n 1)\n'
                  '  [ -n "$id" ] || exit 0\n'
                  '  xdotool windowfocus --sync "$id" sleep 0.5 key --clearmodifiers ctrl+l sleep 0.5 key ctrl+a '
                  'type --delay 20 "$1"\n'
                  '  xdotool sleep 0.3 key Return\n'
                  '  for wait in $(seq 40); do\n'
                  '    xdotool search --onlyvisible --name "$name" >/dev/null || exit 0\n'
                  '    sleep 0.25\n'
                  '  done\n'
                  'done\n'
                  'exit 1\n')
        if subprocess.run(['timeout', '120', 'sh', '-c', script, 'answer', path, title]).returncode != 0:
            raise SystemExit('click_response: the file dialog was not answered')

    def clicks_while_busy(self, busy, after=2):
        """Clicks "+" while busy() holds, then `after` more; the times and the seconds it was busy."""
        t0 = time.monotonic()
        deadline = t0 + 60
        while not busy() and time.monotonic() < deadline:
            time.sleep(0.02)
        times, busy_s, left = [], None, after
        while True:
            if busy_s is None and not busy():
                busy_s = time.monotonic() - t0
            if busy_s is not None:
                if left == 0:
                    return times, busy_s
                left -= 1
            ms = self.plus_click()
            if ms is not None:
                times.append(ms)


def busy_import(driver):
    s = driver.state()
    return s.get('import_running') or bool(BUSY.match(s.get('status', '')))


def make_home():
    home = tempfile.mkdtemp(prefix='clicks-home-')
    os.makedirs(home + '/lumra/Lumra', exist_ok=True)
    return home


def case_import(program, delete_too):
    home = make_home()
    csv = home + '/logins.csv'
    with open(csv, 'w') as f:
        f.write('name,url,username,password\n')
        for i in range(LOGINS):
            f.write(f'Сайт {i},https://s{i}.test/login,user{i},pass-{i}-x\n')
    s = Session(program, home)
    try:
        s.driver.command({'cmd': 'vaultCreate', 'password': '', 'repeat': ''})
        s.driver.wait('the vault', lambda: s.driver.state()['status'] == 'Хранилище паролей создано.')
        s.driver.command({'cmd': 'closePanel'})
        s.driver.wait('the panel closed', lambda: s.driver.state().get('open_panel') is None)
        s.press('[data-testid=menu]')
        s.press('[data-testid=menu-import]')
        s.press('[data-testid=import-passwords-run]')
        s.answer_file_dialog('Импорт паролей из CSV', csv)
        times, busy_s = s.clicks_while_busy(lambda: busy_import(s.driver))
        status = s.driver.state()['status']
        results = {'import': (times, busy_s, status)}
        if delete_too:
            deletes = []
            for _ in range(5):
                s.driver.command({'cmd': 'panel', 'name': 'passwords'})
                s.rect('[data-testid=pw-row] [data-testid=pw-delete]')
                s.press('[data-testid=pw-row] [data-testid=pw-delete]')
                s.rect('.dialog-actions .btn.primary')
                confirm = s.rect('.dialog-actions .btn.primary')
                # "+" is clicked right after the confirmation, as fast as a hand.
                ms = s.plus_click(before=lambda: s.screen.click(s.origin[0] + confirm[0] + confirm[2] / 2,
                                                                s.origin[1] + confirm[1] + confirm[3] / 2))
                if ms is not None:
                    deletes.append(ms)
                s.driver.wait('the deletion', lambda: s.driver.state()['status'] == 'Пароль удалён. Можно отменить.')
            results['delete'] = (deletes, None, s.driver.state()['status'])
        return results
    finally:
        s.end()


def case_scripts(program):
    home = make_home()
    folder = home + '/lumra/Lumra/userscripts'
    os.makedirs(folder)
    for i in range(SCRIPTS):
        head = (f'// ==UserScript==\n// @name Большой {i}\n// @match *://*/*\n// ==/UserScript==\n'
                f'document.documentElement.dataset.big{i} = "1";\n/*').encode()
        with open(f'{folder}/big{i:02}.user.js', 'wb') as f:
            f.write(head + b'x' * (SCRIPT_BYTES - len(head) - 2) + b'*/')
    s = Session(program, home)
    try:
        times = [t for t in (s.plus_click() for _ in range(10)) if t is not None]
        return {'scripts': (times, s.ready_s, s.driver.state()['status'])}
    finally:
        s.end()


def case_bookmarks(program):
    home = make_home()
    profile = home + '/.config/google-chrome/Default'
    os.makedirs(profile)
    folders = [{'type': 'folder', 'name': f'Папка {k}',
                'children': [{'type': 'url', 'name': f'Закладка {k}-{i}', 'url': f'https://b{k}.test/page/{i}'}
                             for i in range(1000)]} for k in range(BOOKMARKS // 1000)]
    with open(profile + '/Bookmarks', 'w') as f:
        json.dump({'roots': {'bookmark_bar': {'type': 'folder', 'children': folders}}}, f)
    s = Session(program, home)
    try:
        s.press('[data-testid=menu]')
        s.press('[data-testid=menu-import]')
        s.press('[data-testid=import-run]')
        times, busy_s = s.clicks_while_busy(lambda: busy_import(s.driver))
        return {'bookmarks': (times, busy_s, s.driver.state()['status'])}
    finally:
        s.end()


def case_sync(program):
    home = make_home()
    folder = home + '/sync'
    os.makedirs(folder)
    with open(folder + '/lumra-sync.json', 'w') as f:
        json.dump({'app': 'LUMRA', 'version': 1, 'updated': 1, 'history': [],
                   'bookmarks': [{'url': f'https://site{i}.example/', 'title': f'Закладка {i}'}
                                 for i in range(BOOKMARKS)]}, f)
    s = Session(program, home)
    try:
        s.driver.command({'cmd': 'set', 'key': 'syncFolder', 'value': folder})
        s.press('[data-testid=menu]')
        s.press('[data-testid=menu-settings]')
        # The settings narrowed to the sync rows, so the button stands in view.
        s.rect('[data-panel=settings] input.search')
        s.driver.ui("(function(){const s=document.querySelector('[data-panel=settings] input.search');"
                    "s.value='Синхронизировать';s.dispatchEvent(new Event('input',{bubbles:true}));return true;})()")
        s.press('[data-panel=settings] button[data-cmd=syncNow]')
        times, busy_s = s.clicks_while_busy(lambda: busy_import(s.driver))
        return {'sync': (times, busy_s, s.driver.state()['status'])}
    finally:
        s.end()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--cases', default='import,delete,scripts,bookmarks,sync')
    ap.add_argument('--runs', type=int, default=1)
    ap.add_argument('programs', nargs='+')
    a = ap.parse_args()
    cases = a.cases.split(',')
    print(f"{'case':10} {'program':14} {'clicks':>6} {'median ms':>9} {'worst ms':>8} {'work s':>7}  status")
    for case in ('import', 'scripts', 'bookmarks', 'sync'):
        if case not in cases and not (case == 'import' and 'delete' in cases):
            continue
        pooled = {}
        for _ in range(a.runs):
            for spec in a.programs:   # interleaved, case by case: every program meets the same load
                name, program = spec.split('=', 1)
                if case == 'import':
                    results = case_import(program, 'delete' in cases)
                elif case == 'scripts':
                    results = case_scripts(program)
                elif case == 'sync':
                    results = case_sync(program)
                else:
                    results = case_bookmarks(program)
                for key, (times, seconds, status) in results.items():
                    got = pooled.setdefault((key, name), ([], [], status))
                    got[0].extend(times)
                    if seconds is not None:
                        got[1].append(seconds)
        for (key, name), (times, seconds, status) in pooled.items():
            if key not in cases:
                continue
            med = f'{statistics.median(times):9.0f}' if times else f"{'-':>9}"
            worst = f'{max(times):8.0f}' if times else f"{'-':>8}"
            work = f'{statistics.median(seconds):7.1f}' if seconds else f"{'':7}"
            print(f'{key:10} {name:14} {len(times):6} {med} {worst} {work}  {status}', flush=True)


if __name__ == '__main__':
    main()
