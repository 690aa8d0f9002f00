"""Window-test harness: a private virtual display (Xvfb) and, where the system allows it, a
private network namespace (so the backend port 19871 is ours alone), an installation folder
assembled around the shell under test, the shell's process and its windows, screenshots.

The installation folder's python/, backend/ and data/ come from CORVANE_TEST_INSTALLATION (a
real installation) or, without it, from the stand-in backend in corvane/tests/standin/.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
STANDIN = os.path.join(os.path.dirname(HERE), "standin")
PRIVATE_NET_MARK = "CORVANE_WINDOW_TESTS_NETNS"
FAILURES = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        FAILURES.append(what)
    return condition


def wait_for(predicate, seconds, step=0.05):
    end = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(step)


def die_with_harness():
    """For Popen's preexec_fn: the child is killed when this harness ends, however it ends
    (a test runner's time-out included), so no display or shell outlives a scenario."""
    import ctypes
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def run(args, timeout=10, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kwargs)


def enter_private_network():
    """Re-runs this script in a network namespace of its own with its loopback up, once."""
    if os.environ.get(PRIVATE_NET_MARK) or os.environ.get("CORVANE_WINDOW_TESTS_SHARED_NETWORK"):
        return
    if shutil.which("unshare") is None:
        return
    probe = subprocess.run(["unshare", "--net", "true"], capture_output=True)
    if probe.returncode != 0:
        print("note: no private network namespace here; the tests use the machine's loopback", flush=True)
        return
    env = dict(os.environ, **{PRIVATE_NET_MARK: "1"})
    script = 'ip link set lo up 2>/dev/null || true; exec "$@"'
    os.execvpe("unshare", ["unshare", "--net", "sh", "-c", script, "sh", sys.executable] + sys.argv, env)


class Display:
    """Xvfb on a display number of its own; stopped with the harness.

    Display sockets live in the shared /tmp/.X11-unix, and a server in a private network
    namespace sees no other namespace's server there: it would take any number, replacing the
    socket file of a server elsewhere. So the number is one no socket file names, reserved by a
    lock of ours for as long as the server runs."""

    FIRST, LAST = 4200, 4999

    def __init__(self, width=1920, height=1080):
        import fcntl
        os.makedirs("/tmp/corvane-displays", exist_ok=True)
        self.lock = None
        for number in range(self.FIRST, self.LAST + 1):
            if os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number):
                continue
            fd = os.open("/tmp/corvane-displays/%d.lock" % number, os.O_RDWR | os.O_CREAT, 0o600)
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                os.close(fd)
                continue
            self.lock = fd
            break
        if self.lock is None:
            raise RuntimeError("no free display number")
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", ":%d" % number, "-displayfd", str(write), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=die_with_harness)
        os.close(write)
        answer = b""
        deadline = time.monotonic() + 15
        while not answer.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read, 16)
            if not chunk:
                break
            answer += chunk
        os.close(read)
        if answer.strip() != str(number).encode():
            self.stop()
            raise RuntimeError("Xvfb did not start on :%d" % number)
        self.name = ":%d" % number
        self.width, self.height = width, height

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)
        if self.lock is not None:
            os.close(self.lock)
            self.lock = None


class Installation:
    """<root>/res: the shell under test as res/corvane beside python/, backend/ and data/."""

    def __init__(self, root, shell_binary, source=None, python=None, bundle_data=False):
        self.res = os.path.join(root, "res")
        os.makedirs(self.res)
        shutil.copy2(shell_binary, os.path.join(self.res, "corvane"))
        self.standin = source is None
        if source is None:
            os.makedirs(os.path.join(self.res, "python", "bin"))
            os.symlink(python or sys.executable, os.path.join(self.res, "python", "bin", "python3"))
            app = os.path.join(self.res, "backend", "app")
            os.makedirs(app)
            for name in ("run_server.py", "desktop_data_migration.py"):
                shutil.copy2(os.path.join(STANDIN, name), os.path.join(app, name))
            if bundle_data:
                os.makedirs(os.path.join(self.res, "data"))
        else:
            for name in ("python", "backend", "data"):
                if os.path.exists(os.path.join(source, name)):
                    os.symlink(os.path.join(source, name), os.path.join(self.res, name))

    @property
    def program(self):
        return os.path.join(self.res, "corvane")


class Workspace:
    """A temporary folder with the user's folders for one scenario."""

    def __init__(self, label):
        self.root = tempfile.mkdtemp(prefix="corvane-window-%s-" % label)
        self.appdata = os.path.join(self.root, "appdata")
        self.runtime = os.path.join(self.root, "runtime")
        os.makedirs(self.appdata)
        os.makedirs(self.runtime, mode=0o700)
        self.journal = os.path.join(self.root, "journal.txt")

    @property
    def data_dir(self):
        return os.path.join(self.appdata, "CS2 Quorvis", "data")

    def desktop_log(self):
        return read_text(os.path.join(self.data_dir, "logs", "desktop.log"))

    def journal_text(self):
        return read_text(self.journal)

    def reports(self, kind):
        found = []
        for line in self.journal_text().splitlines():
            if line.startswith("REPORT "):
                body = json.loads(line[len("REPORT "):])
                if body.get("kind") == kind:
                    found.append(body)
        return found

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class Shell:
    def __init__(self, installation, workspace, display, env=None):
        self.installation = installation
        self.workspace = workspace
        self.display = display
        self.env = dict(os.environ)
        for name in ("CS2_QUORVIS_INSTANCE_ID", "XDG_CONFIG_HOME"):
            self.env.pop(name, None)
        self.env.update({
            "DISPLAY": display.name,
            "APPDATA": workspace.appdata,
            "XDG_RUNTIME_DIR": workspace.runtime,
            "HOME": workspace.root,
            "NO_AT_BRIDGE": "1",
            "STANDIN_JOURNAL": workspace.journal,
            # Sanitizer builds: what the toolkit's libraries hold at exit is not the shell's leak.
            "LSAN_OPTIONS": os.environ.get("LSAN_OPTIONS", "suppressions=%s:print_suppressions=0"
                                           % os.path.join(HERE, "toolkit-leaks.supp")),
        })
        self.env.update(env or {})
        self.process = None
        self.stderr_path = os.path.join(workspace.root, "shell-%d.err" % int(time.monotonic() * 1000))

    def start(self):
        self.stderr_file = open(self.stderr_path, "wb")
        self.started = time.monotonic()
        self.process = subprocess.Popen([self.installation.program], env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr_file, cwd=self.workspace.root,
                                        preexec_fn=die_with_harness)
        return self

    @property
    def pid(self):
        return self.process.pid

    def stderr_text(self):
        return read_text(self.stderr_path)

    def wait(self, seconds):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)

    def close_files(self):
        if getattr(self, "stderr_file", None):
            self.stderr_file.close()


# X11 windows, through xdotool, xprop and xwininfo.

def x(args, display, timeout=10):
    env = dict(os.environ, DISPLAY=display.name)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")  # the probe in sanitizer builds
    return run(args, timeout=timeout, env=env)


def windows_of_pid(display, pid):
    out = x(["xdotool", "search", "--all", "--pid", str(pid), "--onlyvisible", "--name", ".*"], display)
    return [int(w) for w in out.stdout.split()]


def windows_named(display, name):
    out = x(["xdotool", "search", "--all", "--onlyvisible", "--name", "^%s$" % name], display)
    return [int(w) for w in out.stdout.split()]


def window_name(display, window):
    return x(["xdotool", "getwindowname", str(window)], display).stdout.strip()


def geometry(display, window):
    """(x, y, width, height) of the window on the screen; a window that is gone raises
    WindowGone."""
    result = x(["xwininfo", "-id", str(window)], display)
    info = result.stdout
    if "Absolute upper-left X" not in info:
        raise WindowGone("window %s: %s" % (window, result.stderr.strip()))
    values = {}
    for line in info.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height", "Map State"):
            if line.startswith(key + ":"):
                values[key] = line.split(":", 1)[1].strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
            int(values["Height"]))


class WindowGone(Exception):
    pass


def prop(display, window, name):
    return x(["xprop", "-id", str(window), name], display).stdout.strip()


def main_window(display, pid, title, seconds=30):
    def find():
        for w in windows_of_pid(display, pid):
            if window_name(display, w) == title:
                return w
        return None
    return wait_for(find, seconds, 0.1)


def pixels(display, probe, points):
    args = [probe, "pixels"]
    for px, py in points:
        args += [str(px), str(py)]
    result = x(args, display, timeout=20)
    colours = [tuple(int(v) for v in line.split()) for line in result.stdout.split("\n") if line.strip()]
    if len(colours) != len(points):
        raise RuntimeError("window_probe pixels failed: %s" % result.stderr.strip()[-2000:])
    return colours


def screenshot(display, probe, path):
    x([probe, "shot", path], display, timeout=20)
    return path


def near(colour, target, tolerance=1):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, target))


def click(display, px, py):
    x(["xdotool", "mousemove", str(px), str(py), "sleep", "0.15", "click", "1"], display)


def backend_processes(instance_id):
    """Running processes whose environment carries the instance id."""
    entry = ("CS2_QUORVIS_INSTANCE_ID=" + instance_id).encode()
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if entry not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/stat" % name) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            if state not in ("Z", "X"):
                found.append(int(name))
        except OSError:
            continue
    return found


def process_running(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except (OSError, IndexError):
        return False


def backend_pid_of(shell_pid):
    """The process the shell started as its backend (the child carrying an instance id)."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                if int(f.read().rsplit(")", 1)[1].split()[1]) != shell_pid:
                    continue
            with open("/proc/%s/environ" % name, "rb") as f:
                if any(item.startswith(b"CS2_QUORVIS_INSTANCE_ID=") for item in f.read().split(b"\0")):
                    return int(name)
        except (OSError, ValueError, IndexError):
            continue
    return None


def backend_instance_of(shell_pid):
    """The instance id the shell gave its backend, read from its child's environment."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            if ppid != shell_pid:
                continue
            with open("/proc/%s/environ" % name, "rb") as f:
                for item in f.read().split(b"\0"):
                    if item.startswith(b"CS2_QUORVIS_INSTANCE_ID="):
                        return item.split(b"=", 1)[1].decode()
        except (OSError, ValueError, IndexError):
            continue
    return None


def http_request(method, path, body=None, port=19871):
    """One request to the backend's port, the way the shell's client makes it (the connection
    closes with the answer): (status, body as JSON), or (None, None) when nothing answered."""
    import socket
    data = json.dumps(body).encode() if body is not None else b""
    head = ("%s %s HTTP/1.1\r\nHost: 127.0.0.1:19871\r\nConnection: close\r\nContent-Type: application/json\r\n"
            "Content-Length: %d\r\n\r\n" % (method, path, len(data))).encode()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
            s.sendall(head + data)
            answer = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                answer += chunk
    except OSError:
        return None, None
    status_line, _, rest = answer.partition(b"\r\n")
    _, _, payload = rest.partition(b"\r\n\r\n")
    try:
        return int(status_line.split()[1]), json.loads(payload or b"null")
    except (IndexError, ValueError):
        return None, None


def runtime_state_names(instance_id, port=19871):
    """Whether the backend on the port answers runtime-state with this instance id."""
    status, state = http_request("GET", "/api/app/runtime-state", port=port)
    return status == 200 and isinstance(state, dict) and state.get("instance_id") == instance_id
