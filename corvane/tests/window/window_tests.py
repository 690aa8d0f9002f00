"""Window tests of the desktop shell: the real program under a virtual display, with an
assembled installation folder (the stand-in backend, or a real installation named by
CORVANE_TEST_INSTALLATION / --installation) and the built interface.

usage: window_tests.py --shell BIN --fixture-shell BIN --probe BIN --python PY
                       [--interface real|fixture] [--installation DIR] [--artifacts DIR] SCENARIO
Scenarios: frame, refused-close, failed-start, single-instance, killed-shell, legacy-theme, page,
backend-stopped, busy-port, forced-exit, runtime-leftovers.
Exit code 0: passed; 1: failed; 77: skipped (no Xvfb or xdotool here, or not for this build).
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as h  # noqa: E402
from harness import check, wait_for  # noqa: E402

TITLE = "CS2 Vantora"
REFUSAL_TITLE = "CS2 Vantora — Cannot close yet"
START_FAILED_TITLE = "CS2 Vantora — 后端启动失败"
STOPPED_TITLE = "CS2 Vantora — The analysis service stopped"
DARK_BAR = (0x0A, 0x11, 0x1C)   # the title bar of the dark theme (--cs2-bg-sidebar)
LIGHT_BAR = (0xF7, 0xFA, 0xFE)  # and of the light theme
SKIP = 77


class Run:
    def __init__(self, options, label, display, standin_only=False, shell_binary=None, env=None, workspace=None):
        self.options = options
        self.display = display
        self.workspace = workspace or h.Workspace(label)
        source = None if standin_only else options.installation
        root = os.path.join(self.workspace.root, "installation-%d" % len(os.listdir(self.workspace.root)))
        os.makedirs(root)
        self.installation = h.Installation(root, shell_binary or options.shell, source, python=options.python)
        self.env = env or {}

    def shell(self, extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        return h.Shell(self.installation, self.workspace, self.display, env)


def install_locale(workspace, letters):
    """The installer's language choice, which the interface takes: the dialogs follow it."""
    folder = os.path.join(workspace.appdata, "CS2 Quorvis")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "installer-locale.txt"), "wb") as f:
        f.write(letters.encode())


def dialog_of(display, shell, title, seconds=30):
    found = wait_for(lambda: [w for w in h.windows_named(display, title) if w in h.windows_of_pid(display, shell.pid)],
                     seconds, 0.1)
    return found[0] if found else None


def check_modal_over(display, dialog, window):
    """A dialog of the shell stays over its window and takes the input from it."""
    transient = h.prop(display, dialog, "WM_TRANSIENT_FOR")
    check(transient.endswith("window id # 0x%x" % window), "the dialog is transient for the window (%s)" % transient)
    check("_NET_WM_STATE_MODAL" in h.prop(display, dialog, "_NET_WM_STATE"), "the dialog is modal")


def bar_colour(display, probe, window):
    gx, gy, gw, _ = h.geometry(display, window)
    return h.pixels(display, probe, [(gx + gw // 2, gy + 12)])[0]


def ready(display, shell, probe, seconds=40):
    """The shell's main window once the page drew itself (its title bar's colour, and text:
    the document's dark background alone shows the bar's colour too) and the backend confirmed
    its identity: (window, instance id)."""
    window = h.main_window(display, shell.pid, TITLE, seconds)
    if window is not None:
        wait_for(lambda: any(h.near(bar_colour(display, probe, window), bar) for bar in (DARK_BAR, LIGHT_BAR))
                 and colours_shown(display, probe, window) >= 8, seconds, 0.2)
    instance = wait_for(lambda: h.backend_instance_of(shell.pid), seconds, 0.05)
    confirmed = bool(instance) and bool(wait_for(lambda: h.runtime_state_names(instance), seconds, 0.05))
    return window, instance if confirmed else None


def colours_shown(display, probe, window):
    gx, gy, gw, gh = h.geometry(display, window)
    return len(set(h.pixels(display, probe, [(gx + px, gy + py) for px in range(5, gw, 20) for py in range(5, gh, 20)])))


def drag(display, from_x, from_y, to_x, to_y):
    h.x(["xdotool", "mousemove", str(from_x), str(from_y), "sleep", "0.2", "mousedown", "1", "sleep", "0.3",
         "mousemove", str(from_x + (to_x - from_x) // 5), str(from_y + (to_y - from_y) // 5), "sleep", "0.2",
         "mousemove", str(to_x), str(to_y), "sleep", "0.3", "mouseup", "1"], display)


def close_button(display, window):
    gx, gy, gw, _ = h.geometry(display, window)
    h.click(display, gx + gw - 22, gy + 18)


def check_clean_end(shell, instance, workspace, code):
    if not check(code == 0, "the shell ends with exit code 0 (%s)" % code):
        print(shell.stderr_text()[-6000:])
    check(not h.backend_processes(instance), "no process of the backend is left")
    log = workspace.desktop_log()
    check(("[desktop] shutdown requested for instance %s response=HTTP/" % instance) in log,
          "desktop.log has the shutdown line with the backend's answer")
    check(not os.path.exists(os.path.join(workspace.data_dir, "recovery-required.json")), "no recovery marker")
    check(not os.path.exists(os.path.join(workspace.data_dir, "backend-process.json")), "the backend's record is gone")


def scenario_frame(options, display):
    run = Run(options, "frame", display)
    shell = run.shell().start()
    try:
        window, instance = ready(display, shell, options.probe)
        if not check(window is not None, "the shell opens its own top-level window titled %r" % TITLE):
            return
        check(h.prop(display, window, "_NET_WM_PID").endswith("= %d" % shell.pid), "the window's _NET_WM_PID is the shell")
        check(instance is not None, "the backend answered with the shell's instance id")
        gx, gy, gw, gh = h.geometry(display, window)
        check((gw, gh) == (1440, 900), "the window is 1440 × 900 (%d × %d)" % (gw, gh))
        check((gx, gy) == ((display.width - gw) // 2, (display.height - gh) // 2), "the window is centred (%d, %d)" % (gx, gy))
        hints = h.prop(display, window, "WM_NORMAL_HINTS")
        check("program specified minimum size: 1100 by 700" in hints, "its minimum size is 1100 × 700")
        motif = h.prop(display, window, "_MOTIF_WM_HINTS").split("=")[-1].split(",")
        check(len(motif) >= 3 and int(motif[0], 16) & 2 and int(motif[2], 16) == 0, "it asks for no system frame")
        check("Icon (" in h.prop(display, window, "_NET_WM_ICON"), "it carries the application icon")
        painted = wait_for(lambda: h.near(bar_colour(display, options.probe, window), DARK_BAR), 30, 0.1)
        check(bool(painted), "the page draws its frame: the title bar has the dark theme's colour")
        shown = colours_shown(display, options.probe, window)
        check(shown >= 8, "the window shows the interface, not a blank surface (%d colours)" % shown)
        h.screenshot(display, options.probe, os.path.join(options.artifacts, "frame.png"))

        # Without a system frame the page's title bar moves the window and its edges resize it.
        sx, sy = gx + gw // 2, gy + 18
        drag(display, sx, sy, sx + 100, sy + 50)
        moved = wait_for(lambda: h.geometry(display, window)[:2] == (gx + 100, gy + 50), 5, 0.1)
        check(bool(moved), "dragging the title bar moves the window (%s)" % (h.geometry(display, window),))
        gx, gy, gw, gh = h.geometry(display, window)
        drag(display, gx + gw - 2, gy + gh - 2, gx + gw - 700, gy + gh - 500)
        shrunk = wait_for(lambda: h.geometry(display, window)[2:] == (1100, 700), 5, 0.1)
        check(bool(shrunk), "resizing from its corner stops at the minimum size (%s)" % (h.geometry(display, window),))
        close_button(display, window)
        code = shell.wait(40)
        check_clean_end(shell, instance, run.workspace, code)
        check("CRITICAL" not in shell.stderr_text(), "no toolkit assertion failed")
    finally:
        shell.kill()
        run.workspace.remove()


def scenario_refused_close(options, display):
    run = Run(options, "refused", display, standin_only=True,
              env={"STANDIN_MODE": "refuse-once", "STANDIN_REFUSAL": " 正在录制，请稍候 ",
                   "STANDIN_REFUSAL_EN": " Recording is running, please wait "})
    install_locale(run.workspace, "en")
    shell = run.shell().start()
    try:
        window, instance = ready(display, shell, options.probe)
        if not check(window is not None and instance is not None, "the shell is up with its backend"):
            return
        close_button(display, window)
        dialog = dialog_of(display, shell, REFUSAL_TITLE)
        check(bool(dialog), "the refused close shows the dialog %r, in the interface's language" % REFUSAL_TITLE)
        check(shell.process.poll() is None and window in h.windows_of_pid(display, shell.pid), "the window stays")
        h.screenshot(display, options.probe, os.path.join(options.artifacts, "refused-close.png"))
        if dialog:
            check_modal_over(display, dialog, window)
            h.x(["xdotool", "windowfocus", "--sync", str(dialog), "key", "Return"], display)
            gone = wait_for(lambda: not h.windows_named(display, REFUSAL_TITLE), 10, 0.1)
            check(bool(gone), "the dialog goes with its OK")
        asked = run.workspace.journal_text().count("POST /api/app/prepare-exit?instance_id=" + instance)
        check(asked == 1, "the backend was asked once (%d)" % asked)
        check("[%s] warning:  Recording is running, please wait \n" % REFUSAL_TITLE in shell.stderr_text(),
              "the dialog shows the backend's message as it came (asked in the interface's language), spaces kept")
        close_button(display, window)
        code = shell.wait(40)
        check_clean_end(shell, instance, run.workspace, code)
    finally:
        shell.kill()
        run.workspace.remove()


def scenario_failed_start(options, display):
    """A start that cannot work shows its dialog before it ends; another edition's data in use
    refuses the start with a message box."""
    run = Run(options, "failed", display, standin_only=True)
    install_locale(run.workspace, "zh")
    os.remove(os.path.join(run.installation.res, "backend", "app", "run_server.py"))
    shell = run.shell().start()
    try:
        dialog = wait_for(lambda: [w for w in h.windows_named(display, START_FAILED_TITLE)
                                   if w in h.windows_of_pid(display, shell.pid)], 30, 0.1)
        check(bool(dialog), "a failed start under the Chinese interface shows the dialog %r" % START_FAILED_TITLE)
        check(shell.process.poll() is None, "the program waits for the dialog")
        h.screenshot(display, options.probe, os.path.join(options.artifacts, "failed-start.png"))
        if dialog:
            h.x(["xdotool", "windowfocus", "--sync", str(dialog[0]), "key", "Return"], display)
        code = shell.wait(30)
        check(code == 1, "after its OK the program ends with 1 (%s)" % code)
        entry = os.path.join(run.installation.res, "backend", "app", "run_server.py")
        check(("[CS2 Vantora — 后端启动失败] error: 未找到后端入口：%s\\n\\n请重新安装完整安装包，或查看应用数据目录中的日志。"
               % entry) in shell.stderr_text(), "the message names the missing entry script, with the reinstall paragraph")
    finally:
        shell.kill()

    # Another edition holds the data (its runtime mutex): this start is refused with a box.
    import fcntl
    folder = os.path.join(run.workspace.runtime, "corvane")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    holder = os.open(os.path.join(folder, "mutex-Local_CS2Quorvis.Runtime"), os.O_RDWR | os.O_CREAT, 0o600)
    fcntl.flock(holder, fcntl.LOCK_EX)
    refused = run.shell().start()
    try:
        box = wait_for(lambda: [w for w in h.windows_of_pid(display, refused.pid) if h.window_name(display, w) == TITLE], 30, 0.1)
        check(bool(box), "another edition in use: a message box titled %r and no application window" % TITLE)
        check(not h.backend_instance_of(refused.pid), "no backend was started")
        if box:
            h.x(["xdotool", "windowfocus", "--sync", str(box[0]), "key", "Return"], display)
        code = refused.wait(30)
        check(code == 0, "the refused start ends with 0 (%s)" % code)
        check("正在运行。\\n\\nCS2 Vantora与CS2 Vantora共用同一份数据" in refused.stderr_text(),
              "its text is the two-paragraph message with the product name")
    finally:
        refused.kill()
        os.close(holder)
        run.workspace.remove()


def scenario_single_instance(options, display):
    run = Run(options, "single", display)
    survivors_ok = 0
    try:
        for round_number in range(1, 11):
            first, second = run.shell(), run.shell()
            first.start()
            second.start()
            shells = [first, second]
            ended = wait_for(lambda: [s for s in shells if s.process.poll() is not None], 40, 0.05)
            time.sleep(0.5)  # a late second end would show here
            running = [s for s in shells if s.process.poll() is None]
            quiet = ended and all(s.process.returncode == 0 and "[CS2 Vantora]" not in s.stderr_text() for s in ended)
            windows = []
            if len(running) == 1:
                window, instance = ready(display, running[0], options.probe)
                windows = h.windows_named(display, TITLE)
                one = window is not None and instance is not None and windows == [window]
            else:
                one = False
            if check(len(running) == 1 and quiet and one,
                     "round %d: two copies at once leave exactly one, with one window (the other ended quietly with 0)"
                     % round_number):
                survivors_ok += 1
            if round_number == 1 and one:
                # A later copy brings the running window to the front: focus something else first.
                other = subprocess.Popen([options.probe, "drag-source", __file__], stdout=subprocess.PIPE,
                                         env=dict(os.environ, DISPLAY=display.name, ASAN_OPTIONS="detect_leaks=0"),
                                         preexec_fn=h.die_with_harness)
                other.stdout.readline()
                elsewhere = h.windows_named(display, "corvane drag source")
                if elsewhere:
                    h.x(["xdotool", "windowfocus", "--sync", str(elsewhere[0])], display)
                third = run.shell().start()
                third_code = third.wait(40)
                focused = wait_for(lambda: h.x(["xdotool", "getwindowfocus"], display).stdout.strip() == str(window), 10, 0.1)
                check(third_code == 0 and bool(focused), "a copy started later ends with 0 and focuses the running window")
                third.close_files()
                other.terminate()
                other.wait(5)
            for s in running:
                s.process.send_signal(signal.SIGTERM)
                check(s.wait(40) == 0, "round %d: the remaining copy ends with 0" % round_number)
            for s in shells:
                s.kill()
                s.close_files()
        check(survivors_ok == 10, "ten rounds in a row")
    finally:
        run.workspace.remove()


def scenario_killed_shell(options, display):
    run = Run(options, "killed", display, standin_only=options.installation is None)
    marker = os.path.join(run.workspace.root, "grandchild.pid")
    mode = {"STANDIN_MODE": "grandchild", "STANDIN_GRANDCHILD_PID": marker} if run.installation.standin else {}
    shell = run.shell(mode).start()
    second = None
    try:
        window, old_instance = ready(display, shell, options.probe)
        if not check(window is not None and old_instance is not None, "the first shell is up with its backend"):
            return
        grandchild = int(h.read_text(marker) or 0) if run.installation.standin else 0
        backend = h.backend_pid_of(shell.pid)
        shell.process.kill()
        shell.process.wait(10)
        died = wait_for(lambda: not h.process_running(backend), 5, 0.05)
        check(bool(backend) and bool(died), "the killed shell's backend died with it")
        left = h.backend_processes(old_instance)
        print("     left running by the old backend until the next start: %s" % (left or "nothing"))
        if grandchild:
            check(left == [grandchild], "a tool the backend left running survived so far")
        second = run.shell().start()
        window, new_instance = ready(display, second, options.probe)
        check(window is not None and new_instance is not None and new_instance != old_instance,
              "the next start succeeds: its window and its own backend are up")
        check(not h.backend_processes(old_instance), "no process of the old backend remains")
        second.process.send_signal(signal.SIGTERM)
        code = second.wait(40)
        if new_instance:
            check_clean_end(second, new_instance, run.workspace, code)
    finally:
        shell.kill()
        if second:
            second.kill()
        run.workspace.remove()


def scenario_legacy_theme(options, display):
    if options.interface != "real":
        print("skipped: this build embeds the test fixture, not the interface")
        return SKIP
    run = Run(options, "theme", display)
    legacy = os.path.join(run.workspace.data_dir, "desktop-ui-state-v1.json")
    os.makedirs(os.path.dirname(legacy), exist_ok=True)
    with open(legacy, "w", encoding="utf-8") as f:
        json.dump({"version": 1, "local_storage": {"cs2-quorvis-theme": "light"}}, f)
    shells = []
    try:
        first = run.shell().start()
        shells.append(first)
        window, instance = ready(display, first, options.probe)
        if not check(window is not None and instance is not None, "first start: the shell is up"):
            return
        dark = wait_for(lambda: h.near(bar_colour(display, options.probe, window), DARK_BAR), 30, 0.1)
        check(bool(dark), "first start: the page still shows the default dark theme while it imports the old state")
        time.sleep(1.0)  # the import writes the page's storage
        close_button(display, window)
        check(first.wait(40) == 0, "first start: closed with 0")
        second = run.shell().start()
        shells.append(second)
        window, instance = ready(display, second, options.probe)
        light = window and wait_for(lambda: h.near(bar_colour(display, options.probe, window), LIGHT_BAR), 30, 0.1)
        check(bool(light), "next start: the legacy state's theme \"light\" turned the page light")
        h.screenshot(display, options.probe, os.path.join(options.artifacts, "legacy-light.png"))
        if window:
            close_button(display, window)
        check(second.wait(40) == 0, "next start: closed with 0")
    finally:
        for s in shells:
            s.kill()
        run.workspace.remove()


def scenario_page(options, display):
    run = Run(options, "page", display, standin_only=True, shell_binary=options.fixture_shell)
    app_folder = os.path.join(run.workspace.appdata, "CS2 Quorvis")
    os.makedirs(os.path.join(app_folder, "data"))
    with open(os.path.join(app_folder, "installer-locale.txt"), "wb") as f:
        f.write(b"en")
    with open(os.path.join(app_folder, "data", "desktop-ui-state-v1.json"), "w", encoding="utf-8") as f:
        f.write('{"version": 1, "local_storage": {}}')
    shell = run.shell().start()
    source = None
    try:
        window, instance = ready(display, shell, options.probe)
        if not check(window is not None and instance is not None, "the fixture shell is up"):
            return
        reports = wait_for(lambda: run.workspace.reports("self-test"), 30, 0.1)
        if not check(bool(reports), "the page reports its self-test to the backend over fetch"):
            return
        r = reports[0].get("results", {})
        expected = [
            ("origin", r.get("origin") == "corvane://localhost", "the page's origin is corvane://localhost"),
            ("secure", r.get("secureContext") is True, "and a secure context"),
            ("locale", (r.get("installLocale") or {}).get("locale") == "en", "the install-locale global is there"),
            ("version", r.get("version") == {"resolved": "2.9.2"}, "an allowed plugin command answers"),
            ("refused", "not allowed" in (r.get("outsidePermissions") or {}).get("rejected", ""),
             "a command outside the permission set is refused"),
            ("hex", r.get("badHex") == {"rejected": "CS2 检视载荷格式无效"}, "a failing shell command rejects with its text"),
            ("argument", "missing required key hex" in (r.get("missingArgument") or {}).get("rejected", ""),
             "a missing argument is refused by the command layer"),
            ("legacy", r.get("legacyState") == {"resolved": '{"version": 1, "local_storage": {}}'},
             "read_legacy_ui_state hands the file's text over"),
            ("clipboard", r.get("clipboard") == {"resolved": None}, "the clipboard write answers"),
            ("token", r.get("unknownDropToken") == {"rejected": "dropped FileList is unavailable"},
             "an unknown drop token is reported"),
            ("bad token", r.get("invalidDropToken") == {"rejected": "invalid file drop token"}, "an invalid token is refused"),
            ("forged", "refused" in json.dumps(r.get("forged")), "a message without the window's secret is refused"),
            ("worker", (r.get("worker") or {}).get("resolved", {}).get("pixel") == [0, 200, 0, 255],
             "a module worker draws into a transferred OffscreenCanvas"),
            ("webgl", r.get("webgl") == [255, 0, 0, 255], "WebGL renders"),
            ("sse", r.get("serverEvent") == {"resolved": {"type": "hello"}}, "server-sent events arrive from the backend"),
            ("storage", r.get("localStorage") is True, "local storage works"),
            ("opener", r.get("openFile") == {"rejected": "Not allowed to open url file:///etc/passwd"}
             and r.get("openFtp") == {"rejected": "Not allowed to open url ftp://example.com/x"},
             "the opener refuses a local file and an FTP address"),
        ]
        for _, ok, what in expected:
            check(ok, what)

        # A file drop from another program.
        folder = os.path.join(run.workspace.root, "drops")
        os.makedirs(folder)
        files = [os.path.join(folder, "Match Ü 1.dem"), os.path.join(folder, "notes.txt")]
        for i, path in enumerate(files):
            with open(path, "w", encoding="utf-8") as f:
                f.write("content %d\n" % i)
        source = subprocess.Popen([options.probe, "drag-source"] + files, env=dict(os.environ, DISPLAY=display.name, ASAN_OPTIONS="detect_leaks=0"),
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, preexec_fn=h.die_with_harness)
        source.stdout.readline()
        time.sleep(0.3)
        gx, gy, gw, gh = h.geometry(display, window)
        tx, ty = gx + 900, gy + 450
        h.x(["xdotool", "mousemove", "60", "60", "sleep", "0.2", "mousedown", "1", "sleep", "0.2", "mousemove", "70", "70",
             "sleep", "0.2", "mousemove", "200", "200", "sleep", "0.2", "mousemove", str(tx - 30), str(ty - 30), "sleep", "0.3",
             "mousemove", str(tx), str(ty), "sleep", "0.5", "mouseup", "1"], display, timeout=20)
        drops = wait_for(lambda: run.workspace.reports("drop"), 15, 0.1)
        drop = drops[0] if drops else {}
        check(drop.get("names") == ["Match Ü 1.dem", "notes.txt"] and drop.get("contents") == ["content 0\n", "content 1\n"],
              "the dropped files reach the page as its drop's files, readable")
        check(drop.get("resolved") == {"resolved": files}, "a file dropped from a test drag source resolves to its path (%s)"
              % drop.get("resolved"))

        # The open-file chooser; the path is typed into its location field.
        chosen_file = os.path.join(folder, "Chosen match.dem")
        with open(chosen_file, "w", encoding="utf-8") as f:
            f.write("chosen\n")
        h.click(display, gx + 170, gy + 110)
        chooser = wait_for(lambda: h.windows_named(display, "Choose demos"), 20, 0.1)
        if check(bool(chooser), "the open dialog shows the file chooser"):
            h.x(["xdotool", "windowfocus", "--sync", str(chooser[0]), "key", "ctrl+l", "sleep", "0.3", "type", "--delay", "5",
                 chosen_file], display, timeout=30)
            h.x(["xdotool", "sleep", "0.3", "key", "Return"], display)
            chosen = wait_for(lambda: run.workspace.reports("choose"), 15, 0.1)
            check(bool(chosen) and chosen[0].get("chosen") == {"resolved": [chosen_file]},
                  "the chooser answers the chosen path (%s)" % (chosen[0].get("chosen") if chosen else None))
        shell.process.send_signal(signal.SIGTERM)
        code = shell.wait(40)
        check_clean_end(shell, instance, run.workspace, code)
    finally:
        if source:
            source.terminate()
            source.wait(5)
        shell.kill()
        run.workspace.remove()

def card_colours(display, probe, window, column):
    """How many colours the library's card area in `column` (0, 1, ...) shows; the page's plain
    background shows few."""
    gx, gy, _, _ = h.geometry(display, window)
    left = 270 + column * 392
    return len(set(h.pixels(display, probe, [(gx + px, gy + py) for px in range(left, left + 340, 12)
                                             for py in range(360, 600, 12)])))


def add_demo_through_the_backend(folder, source):
    """A second demo joins the library the way a user's watched folder and scan add one."""
    os.makedirs(folder, exist_ok=True)
    shutil.copy2(source, os.path.join(folder, "second-match.dem"))
    h.http_request("PUT", "/api/config", {"demo_watch_paths": [folder]})
    h.http_request("POST", "/api/demos/scan")
    _, pending = h.http_request("GET", "/api/demos/discovered?limit=100")
    ids = [item["id"] for item in (pending or {}).get("items", [])]
    status, _ = h.http_request("POST", "/api/demos/batch-ingest", {"demo_ids": ids})
    return status == 200 and bool(ids)


def scenario_backend_stopped(options, display):
    """A backend killed while the window is open: the shell reaps and logs it and asks; "start
    again" starts it the way it started at launch, and the library works again: a demo that
    joins the restarted backend's library appears in the window."""
    run = Run(options, "stopped", display, standin_only=options.installation is None)
    install_locale(run.workspace, "en")
    shell = run.shell().start()
    real = not run.installation.standin
    try:
        window, instance = ready(display, shell, options.probe)
        if not check(window is not None and instance is not None, "the shell is up with its backend"):
            return
        if real:
            gx, gy, _, _ = h.geometry(display, window)
            h.click(display, gx + 80, gy + 145)  # the sidebar's library entry
            one = wait_for(lambda: card_colours(display, options.probe, window, 0) >= 12
                           and card_colours(display, options.probe, window, 1) <= 4, 30, 0.3)
            check(bool(one), "the library shows the bundled match, one card")
        backend = h.backend_pid_of(shell.pid)
        os.kill(backend, signal.SIGKILL)
        dialog = dialog_of(display, shell, STOPPED_TITLE)
        if not check(bool(dialog), "the ended backend is shown in the dialog %r" % STOPPED_TITLE):
            print(shell.stderr_text()[-3000:])
            return
        check_modal_over(display, dialog, window)
        h.screenshot(display, options.probe, os.path.join(options.artifacts, "backend-stopped.png"))
        check(not os.path.exists("/proc/%d" % backend), "the ended backend was reaped: no zombie is left")
        log = run.workspace.desktop_log()
        check(("[desktop] backend of instance %s ended: terminated by signal 9" % instance) in log,
              "desktop.log has a timed line for its end")
        check("Start it again?" in shell.stderr_text(), "the dialog says the service stopped and offers to start it again")
        h.x(["xdotool", "windowfocus", "--sync", str(dialog), "key", "Return"], display)  # "Start again" is the default
        new_instance = wait_for(lambda: (lambda i: i if i and i != instance else None)(h.backend_instance_of(shell.pid)), 30, 0.1)
        confirmed = bool(new_instance) and bool(wait_for(lambda: h.runtime_state_names(new_instance), 60, 0.1))
        check(confirmed, "\"start again\" starts a new backend and confirms its identity")
        check("[desktop] starting the backend again at the user's request" in run.workspace.desktop_log(),
              "the restart is logged")
        if confirmed and real:
            added = add_demo_through_the_backend(os.path.join(run.workspace.root, "watched"),
                                                 os.path.join(options.installation, "data", "sample.dem"))
            check(added, "a second demo joins the restarted backend's library")
            shown = wait_for(lambda: card_colours(display, options.probe, window, 1) >= 12, 40, 0.3)
            h.screenshot(display, options.probe, os.path.join(options.artifacts, "backend-restarted-library.png"))
            check(bool(shown), "the window's library follows the restarted backend: the new card appears")
        close_button(display, window)
        code = shell.wait(40)
        if new_instance:
            check_clean_end(shell, new_instance, run.workspace, code)
    finally:
        shell.kill()
        run.workspace.remove()


def scenario_busy_port(options, display):
    """Another program holds the backend's port: the start-up dialog says so, and advises no
    reinstall."""
    if not os.environ.get(h.PRIVATE_NET_MARK):
        print("skipped: the port can be taken only inside a private network namespace")
        return SKIP
    import socket
    holder = socket.socket()
    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    holder.bind(("127.0.0.1", 19871))
    holder.listen(4)
    run = Run(options, "busy", display, standin_only=True)
    install_locale(run.workspace, "en")
    shell = run.shell().start()
    try:
        dialog = dialog_of(display, shell, "CS2 Vantora — The analysis service did not start", 40)
        check(bool(dialog), "a start on a busy port shows the start-up dialog")
        h.screenshot(display, options.probe, os.path.join(options.artifacts, "busy-port.png"))
        text = shell.stderr_text()
        check("Port 19871 is already in use by another program" in text, "it names the busy port")
        check("reinstall" not in text, "and does not advise a reinstall")
        if dialog:
            h.x(["xdotool", "windowfocus", "--sync", str(dialog), "key", "Return"], display)
        check(shell.wait(30) == 1, "after its OK the program ends with 1")
    finally:
        shell.kill()
        holder.close()
        run.workspace.remove()


def scenario_forced_exit(options, display):
    """Two stop signals with a hung backend: the second forces the exit path, the backend's
    18 s forced shutdown with its marker, without waiting for the refusal."""
    run = Run(options, "forced", display, standin_only=True, env={"STANDIN_MODE": "hang-exit"})
    shell = run.shell().start()
    try:
        window, instance = ready(display, shell, options.probe)
        if not check(window is not None and instance is not None, "the shell is up with its backend"):
            return
        shell.process.send_signal(signal.SIGTERM)
        asked = wait_for(lambda: "POST /api/app/prepare-exit" in run.workspace.journal_text(), 10, 0.05)
        check(bool(asked), "the first SIGTERM asks the backend, which does not answer")
        forced_at = time.monotonic()
        shell.process.send_signal(signal.SIGTERM)
        code = shell.wait(40)
        took = time.monotonic() - forced_at
        check(code == 0, "the second SIGTERM ends the program with 0 (%s)" % code)
        check(17 <= took <= 32, "after the backend's shutdown waits (%.1f s)" % took)
        marker = os.path.join(run.workspace.data_dir, "recovery-required.json")
        check(h.read_text(marker) == '{"reason":"desktop forced backend termination after graceful shutdown timeout"}\n',
              "the recovery marker was written")
        check(not h.backend_processes(instance), "the hung backend was ended")
        log = run.workspace.desktop_log()
        check("[desktop] a second stop signal forces the exit" in log, "desktop.log says the exit was forced")
        check("shutdown requested for instance %s response=unavailable" % instance in log,
              "and logs the shutdown that got no answer")
        check("暂时无法关闭" not in shell.stderr_text() and "Cannot close yet" not in shell.stderr_text(),
              "no refusal was shown")
    finally:
        shell.kill()
        run.workspace.remove()


def scenario_runtime_leftovers(options, display):
    """What the user's runtime folder holds after a start and a close is what it held before the
    start, apart from the fixed lock files: the web view's sandbox leaves nothing, and nothing
    piles up from start to start."""
    run = Run(options, "leftovers", display, standin_only=True)

    def listing():
        found = set()
        for root, dirs, files in os.walk(run.workspace.runtime):
            for name in dirs + files:
                found.add(os.path.relpath(os.path.join(root, name), run.workspace.runtime))
        return found

    before = listing()
    after = []
    try:
        for round_number in (1, 2):
            shell = run.shell().start()
            try:
                window, instance = ready(display, shell, options.probe)
                if not check(window is not None and instance is not None, "start %d: the shell is up" % round_number):
                    return
                check(any(p.startswith(".flatpak/webkit-") for p in listing()), "start %d: the web view's sandbox is in use"
                      % round_number)
                close_button(display, window)
                check(shell.wait(40) == 0, "start %d: closed with 0" % round_number)
            finally:
                shell.kill()
            after.append(listing())
        locks = {"corvane", "corvane/instance-com.cs2quorvis.app.lock", "corvane/mutex-Local_CS2Quorvis.Edition.free",
                 "corvane/mutex-Local_CS2Quorvis.Runtime"}
        toolkit = {p for p in after[0] if p == "dconf" or p.startswith("dconf/")}  # the toolkit's settings store
        check(after[0] - toolkit - locks == before, "after a close the folder holds what it held before (%s)"
              % sorted(after[0] - before))
        check(after[1] == after[0], "a second start and close leave the same (%s)" % sorted(after[1] ^ after[0]))
    finally:
        run.workspace.remove()


SCENARIOS = {
    "frame": scenario_frame,
    "refused-close": scenario_refused_close,
    "single-instance": scenario_single_instance,
    "failed-start": scenario_failed_start,
    "killed-shell": scenario_killed_shell,
    "legacy-theme": scenario_legacy_theme,
    "page": scenario_page,
    "backend-stopped": scenario_backend_stopped,
    "busy-port": scenario_busy_port,
    "forced-exit": scenario_forced_exit,
    "runtime-leftovers": scenario_runtime_leftovers,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--fixture-shell", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--python", required=True)
    parser.add_argument("--interface", default="real", choices=["real", "fixture"])
    parser.add_argument("--installation", default=os.environ.get("CORVANE_TEST_INSTALLATION") or None)
    parser.add_argument("--artifacts", default=None)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    options = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "xprop", "xwininfo"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed" % tool)
            return SKIP
    if options.installation and not os.path.isfile(os.path.join(options.installation, "backend", "app", "run_server.py")):
        print("the installation folder %s has no backend/app/run_server.py" % options.installation)
        return 1
    h.enter_private_network()
    options.artifacts = options.artifacts or os.path.join(os.getcwd(), "corvane-window-artifacts")
    os.makedirs(options.artifacts, exist_ok=True)
    print("installation: %s" % (options.installation or "the stand-in backend"), flush=True)
    display = h.Display()
    try:
        outcome = SCENARIOS[options.scenario](options, display)
    finally:
        display.stop()
    if outcome == SKIP:
        return SKIP
    if h.FAILURES:
        print("%d check(s) failed" % len(h.FAILURES))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
