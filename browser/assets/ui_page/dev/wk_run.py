#!/usr/bin/python3
"""Opens a page in WebKitGTK (the program's own engine) at 1360 x 860 and
either saves a screenshot or prints the value of a script.

  wk_run.py shot URL OUT.png [URL OUT.png]...
  wk_run.py eval URL SCRIPT     (prints the script's text result)

Needs a display (run under xvfb-run without one)."""
import sys

import gi

gi.require_foreign('cairo')

gi.require_version('Gtk', '3.0')
gi.require_version('WebKit2', '4.1')
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

WIDTH, HEIGHT = 1360, 860
SETTLE_MS = 800  # lets the page's timers (menus opened after load) run
LIMIT_MS = 30000


def make_view():
    win = Gtk.OffscreenWindow()
    view = WebKit2.WebView()
    settings = view.get_settings()
    settings.set_allow_file_access_from_file_urls(True)
    settings.set_enable_write_console_messages_to_stdout(True)
    view.set_size_request(WIDTH, HEIGHT)
    win.add(view)
    win.show_all()
    return view


def run(jobs, mode):
    view = make_view()
    state = {'failed': False, 'job': None}

    def next_job():
        if not jobs:
            Gtk.main_quit()
            return
        state['job'] = jobs.pop(0)
        view.load_uri(state['job'][0])

    def finish_shot(_view, result):
        try:
            surface = view.get_snapshot_finish(result)
            surface.write_to_png(state['job'][1])
        except Exception as err:  # noqa: BLE001 - any failure ends this job, not the run
            print('snapshot failed:', err, file=sys.stderr)
            state['failed'] = True
        next_job()

    def finish_eval(_view, result):
        try:
            print(view.evaluate_javascript_finish(result).to_string())
        except Exception as err:  # noqa: BLE001
            print('script failed:', err, file=sys.stderr)
            state['failed'] = True
        next_job()

    def settled():
        if mode == 'shot':
            view.get_snapshot(WebKit2.SnapshotRegion.VISIBLE, WebKit2.SnapshotOptions.NONE, None, finish_shot)
        else:
            script = state['job'][1]
            view.evaluate_javascript(script, len(script.encode()), None, None, None, finish_eval)
        return False

    def on_load(_view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            GLib.timeout_add(SETTLE_MS, settled)

    def on_failed(_view, _event, uri, err):
        print('load failed:', uri, err.message, file=sys.stderr)
        state['failed'] = True
        Gtk.main_quit()
        return True

    def too_long():
        print('gave up after', LIMIT_MS, 'ms', file=sys.stderr)
        state['failed'] = True
        Gtk.main_quit()
        return False

    view.connect('load-changed', on_load)
    view.connect('load-failed', on_failed)
    GLib.timeout_add(LIMIT_MS * max(1, len(jobs)), too_long)
    next_job()
    Gtk.main()
    return 1 if state['failed'] else 0


def main(argv):
    if len(argv) < 4 or argv[1] not in ('shot', 'eval') or len(argv[2:]) % 2:
        print(__doc__, file=sys.stderr)
        return 2
    pairs = [(argv[i], argv[i + 1]) for i in range(2, len(argv), 2)]
    return run(pairs, argv[1])


if __name__ == '__main__':
    sys.exit(main(sys.argv))
