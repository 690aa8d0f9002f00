"""Start-up and close of the desktop shell under a virtual display, measured from outside:
time to the visible frame (the page's title bar drawn in the window), to the confirmed
backend identity (the backend on the port answers with the instance id the shell gave it),
and of a clean close (the close button clicked until the process has ended: exit protocol,
backend shutdown, teardown). One warm-up start, then RUNS measured starts with the same user
folders (the web view's storage warm, as on a user's machine).

usage: window_benchmark.py --shell BIN --probe BIN --python PY [--installation DIR] [--runs N]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as h  # noqa: E402

DARK_BAR = (0x0A, 0x11, 0x1C)  # the title bar; the page behind it is #080d16, one step away


def one_start(options, display, installation, workspace):
    shell = h.Shell(installation, workspace, display).start()
    started = shell.started
    # The window appears centred on the screen: its title bar's middle is known beforehand.
    watcher = subprocess.Popen([options.probe, "watch", str(display.width // 2), str((display.height - 900) // 2 + 12),
                                str(DARK_BAR[0]), str(DARK_BAR[1]), str(DARK_BAR[2]), "1", "60"],
                               env=dict(os.environ, DISPLAY=display.name, ASAN_OPTIONS="detect_leaks=0"), stdout=subprocess.PIPE, text=True,
                               preexec_fn=h.die_with_harness)
    instance = h.wait_for(lambda: h.backend_instance_of(shell.pid), 60, 0.005)
    confirmed = h.wait_for(lambda: h.runtime_state_names(instance), 60, 0.01) and time.monotonic()
    frame_at = float(watcher.communicate(timeout=70)[0].strip() or "nan")
    window = h.main_window(display, shell.pid, "CS2 Vantora", 30)
    h.wait_for(lambda: colours(display, options.probe, window) >= 8, 30, 0.1)  # the page is ready for a click
    gx, gy, gw, _ = h.geometry(display, window)
    clicked = time.monotonic()
    h.click(display, gx + gw - 22, gy + 18)
    code = shell.wait(60)
    closed = time.monotonic()
    shell.close_files()
    if code != 0:
        raise RuntimeError("the shell ended with %s" % code)
    # The click itself (pointer move, 150 ms pause) is not the shell's time.
    return frame_at - started, (confirmed or float("nan")) - started, closed - clicked - 0.15


def colours(display, probe, window):
    gx, gy, gw, gh = h.geometry(display, window)
    return len(set(h.pixels(display, probe, [(gx + x, gy + y) for x in range(5, gw, 40) for y in range(5, gh, 40)])))


def summary(name, values):
    ms = sorted(v * 1000 for v in values)
    print("%-28s min %7.0f ms   median %7.0f ms   max %7.0f ms" % (name, ms[0], statistics.median(ms), ms[-1]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--python", required=True)
    parser.add_argument("--installation", default=os.environ.get("CORVANE_TEST_INSTALLATION") or None)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    h.enter_private_network()
    display = h.Display()
    workspace = h.Workspace("bench")
    try:
        installation = h.Installation(os.path.join(workspace.root, "install"), options.shell, options.installation,
                                      python=options.python)
        one_start(options, display, installation, workspace)  # warm-up
        frames, identities, closes = [], [], []
        for _ in range(options.runs):
            frame, identity, close = one_start(options, display, installation, workspace)
            frames.append(frame)
            identities.append(identity)
            closes.append(close)
        print("installation: %s; %d runs" % (options.installation or "the stand-in backend", options.runs))
        summary("visible frame", frames)
        summary("confirmed backend identity", identities)
        summary("clean close", closes)
    finally:
        display.stop()
        workspace.remove()


if __name__ == "__main__":
    main()
