"""What the start-up and memory benches share: ending a browser they started."""
import os, signal, subprocess


def end_run(proc, home):
    """Ends the program's whole process group (SIGKILL after 10 s) and removes its home."""
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    subprocess.run(['rm', '-rf', home])
