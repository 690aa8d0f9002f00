"""End-to-end test of the desktop shell: the real program with the stand-in backend and
headless Chromium. Checks that the page comes from the embedded assets with the install-locale
global, that the page calls a named command and is refused a command outside its permission
set, that the command endpoint refuses a caller without the launch secret, and that a stop
request runs the exit protocol (prepare-exit, shutdown, exit code 0). A second run closes the
browser window through the desktop while the backend refuses once: the refusal is shown, the
window comes back, and a later stop request ends the shell.

usage: desktop_e2e.py CORVANE_BINARY STANDIN_DIR   (exit 77 = skipped: no Chromium)
"""
import base64
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

FAILURES = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        FAILURES.append(what)


def wait_for(predicate, seconds, step=0.1):
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


class DevTools:
    """A minimal WebSocket client for one DevTools target."""

    def __init__(self, ws_url):
        host_port, path = ws_url[len("ws://"):].split("/", 1)
        host, port = host_port.split(":")
        self.sock = socket.create_connection((host, int(port)), timeout=10)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET /{path} HTTP/1.1\r\nHost: {host_port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += self.sock.recv(1)
        assert b" 101 " in head.split(b"\r\n")[0], head
        self.next_id = 1
        self.events = []

    def _send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        header = bytes([0x81])
        if len(data) < 126:
            header += bytes([0x80 | len(data)])
        elif len(data) < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(data))
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", len(data))
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _read_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("DevTools connection closed")
            data += chunk
        return data

    def _receive(self):
        first, second = self._read_exact(2)
        length = second & 0x7F
        if length == 126:
            length = struct.unpack(">H", self._read_exact(2))[0]
        elif length == 127:
            length = struct.unpack(">Q", self._read_exact(8))[0]
        return self._read_exact(length).decode()

    def call(self, method, params=None):
        call_id = self.next_id
        self.next_id += 1
        self._send(json.dumps({"id": call_id, "method": method, "params": params or {}}))
        while True:
            message = json.loads(self._receive())
            if message.get("id") == call_id:
                return message
            if "method" in message:
                self.events.append(message)

    def wait_event(self, method, seconds=10):
        end = time.time() + seconds
        self.sock.settimeout(1)
        try:
            while time.time() < end:
                for i, event in enumerate(self.events):
                    if event["method"] == method:
                        return self.events.pop(i)
                try:
                    message = json.loads(self._receive())
                except socket.timeout:
                    continue
                if "method" in message:
                    self.events.append(message)
        finally:
            self.sock.settimeout(10)
        return None

    def evaluate(self, expression):
        reply = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True, "returnByValue": True})
        return reply.get("result", {}).get("result", {}).get("value")


class Shell:
    """One installation of the program in a temporary folder, started against the stand-in."""

    def __init__(self, binary, standin, mode, extra_env=None):
        self.root = tempfile.mkdtemp(prefix="corvane-e2e-")
        res = os.path.join(self.root, "res")
        os.makedirs(os.path.join(res, "python", "bin"))
        os.makedirs(os.path.join(res, "backend", "app"))
        shutil.copy2(binary, os.path.join(res, "corvane"))
        os.symlink(sys.executable, os.path.join(res, "python", "bin", "python3"))
        for script in ("run_server.py", "desktop_data_migration.py"):
            shutil.copy2(os.path.join(standin, script), os.path.join(res, "backend", "app", script))
        self.app_folder = os.path.join(self.root, "appdata", "CS2 Quorvis")
        self.data_dir = os.path.join(self.app_folder, "data")  # made by the shell on a first run
        self.journal = os.path.join(self.root, "journal.txt")
        self.output = os.path.join(self.root, "corvane-output.txt")
        self.env = dict(os.environ)
        self.env.update({
            "APPDATA": os.path.join(self.root, "appdata"),
            "STANDIN_JOURNAL": self.journal,
            "STANDIN_MODE": mode,
            "CORVANE_BROWSER_ARGS": "--headless --disable-gpu --disable-quic --no-first-run "
                                    "--disable-background-networking --disable-component-update --disable-sync "
                                    "--remote-debugging-port=0",
        })
        self.env.update(extra_env or {})
        self.binary = os.path.join(res, "corvane")
        self.process = None

    def start(self):
        self.process = subprocess.Popen([self.binary], env=self.env, stdout=open(self.output, "w"),
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def journal_text(self):
        return open(self.journal, encoding="utf-8").read() if os.path.exists(self.journal) else ""

    def output_text(self):
        return open(self.output, encoding="utf-8", errors="replace").read()

    def devtools_port(self):
        port_file = os.path.join(self.data_dir, "webview", "DevToolsActivePort")
        found = wait_for(lambda: os.path.exists(port_file) and open(port_file).read().split("\n")[0], 30)
        return int(found) if found else None

    def page(self):
        port = self.devtools_port()
        if port is None:
            return None

        def page_target():
            try:
                targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5))
            except (urllib.error.URLError, OSError):
                return None
            for t in targets:
                if t.get("type") == "page" and t.get("url", "").startswith("http://127.0.0.1:"):
                    return t
            return None

        target = wait_for(page_target, 30)
        if not target:
            return None
        page = DevTools(target["webSocketDebuggerUrl"])
        wait_for(lambda: page.evaluate("document.readyState") == "complete", 20)
        return page

    def browser_pids(self):
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{entry}/comm") as f:
                    name = f.read().strip()
            except OSError:
                continue
            if int(fields[1]) == self.process.pid and "chrom" in name:
                pids.append(int(entry))
        return pids

    def stop(self, seconds=40):
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for line in self.journal_text().splitlines():  # a backend left behind by a failed run
            if line.startswith("START "):
                try:
                    os.kill(int(line.split()[-1]), signal.SIGKILL)
                except (OSError, ValueError):
                    pass
        if FAILURES:
            print("--- shell output ---")
            print(self.output_text())
        shutil.rmtree(self.root, ignore_errors=True)


def main_scenario(binary, standin):
    shell = Shell(binary, standin, "")
    try:
        os.makedirs(shell.data_dir)
        with open(os.path.join(shell.app_folder, "installer-locale.txt"), "wb") as f:
            f.write(b"en")
        legacy = '{"version":1,"local_storage":{"cs2-quorvis-theme":"light"}}'
        with open(os.path.join(shell.data_dir, "desktop-ui-state-v1.json"), "w", encoding="utf-8") as f:
            f.write(legacy)
        shell.start()
        page = shell.page()
        check(page is not None, "the page loads from the embedded asset origin")
        if not page:
            return
        root = shell.root
        origin = page.evaluate("location.origin")
        locale = page.evaluate("window.__CS2_INSTALL_LOCALE__")
        check(isinstance(locale, dict) and locale.get("locale") == "en" and str(locale.get("id", "")).startswith("en-"),
              f"window.__CS2_INSTALL_LOCALE__ is set from the locale file ({locale})")
        index = page.evaluate("fetch('/library').then(r => r.text())")
        document = page.evaluate("fetch('/index.html').then(r => r.text())")
        check(bool(index) and index == document, "a client-side route is answered with the page document")

        state = page.evaluate("window.__CS2_DESKTOP_IPC__.invoke('read_legacy_ui_state')")
        check(state == legacy, "the page calls read_legacy_ui_state and receives the file's text")
        version = page.evaluate("window.__CS2_DESKTOP_IPC__.invoke('plugin:app|version')")
        check(version == "2.9.2", f"an allowed plugin command answers ({version})")
        refused = page.evaluate("window.__CS2_DESKTOP_IPC__.invoke('plugin:dialog|message', {message: 'x'})"
                                ".then(() => 'ran', e => String(e))")
        check(isinstance(refused, str) and "not allowed" in refused, f"a command outside the permission set is refused ({refused})")
        bad_hex = page.evaluate("window.__CS2_DESKTOP_IPC__.invoke('launch_cs2_inspect', {hex: '0x12'})"
                                ".then(() => 'ran', e => String(e))")
        check(bad_hex == "CS2 检视载荷格式无效", "a failing shell command rejects with its text")

        copied = page.evaluate("window.__CS2_DESKTOP_IPC__.invoke('plugin:clipboard-manager|write_text', {text: 'steam://x'})"
                               ".then(() => 'ok', e => String(e))")
        check(copied == "ok", f"the clipboard write runs in the page ({copied})")
        zoom = page.evaluate("(() => { const e = new KeyboardEvent('keydown', {key: '=', ctrlKey: true, cancelable: true});"
                             " window.dispatchEvent(e); return e.defaultPrevented; })()")
        check(zoom is True, "zoom hot keys are held back in the window")

        # Dropped files: real File objects of the page, parked under a token, resolved by the shell.
        demo_a = os.path.join(root, "Match A.dem")
        demo_b = os.path.join(root, "match-b.dem")
        for path in (demo_a, demo_b):
            open(path, "wb").close()
        document_node = page.call("DOM.getDocument")["result"]["root"]["nodeId"]
        page.evaluate("(() => { const i = document.createElement('input'); i.type = 'file'; i.multiple = true;"
                      " i.id = 'e2e-drop'; document.documentElement.appendChild(i); })()")
        input_node = page.call("DOM.querySelector", {"nodeId": document_node, "selector": "#e2e-drop"})["result"]["nodeId"]
        page.call("DOM.setFileInputFiles", {"files": [demo_a, demo_b], "nodeId": input_node})
        dropped = page.evaluate("(() => { const map = (globalThis.__SNIPLINE_DROPPED_FILES__ ??= Object.create(null));"
                                " map['e2e_1'] = document.getElementById('e2e-drop').files;"
                                " return window.__CS2_DESKTOP_IPC__.invoke('resolve_dropped_file_paths', {token: 'e2e_1'}); })()")
        check(dropped == [demo_a, demo_b], f"dropped files resolve to their absolute paths ({dropped})")
        missing = page.evaluate("window.__CS2_DESKTOP_IPC__.invoke('resolve_dropped_file_paths', {token: 'nothing_here'})"
                                ".then(() => 'ran', e => String(e))")
        check(missing == "dropped FileList is unavailable", "an unknown drop token is reported")

        # The open dialog: the page's file chooser, answered here as a user would.
        page.call("Page.enable")
        page.call("Page.setInterceptFileChooserDialog", {"enabled": True})
        page.evaluate("(() => { window.__e2eDialog = window.__CS2_DESKTOP_IPC__.invoke('plugin:dialog|open',"
                      " {options: {multiple: true, filters: [{name: 'CS2 Demo', extensions: ['dem']}]}}); })()")
        chooser = page.wait_event("Page.fileChooserOpened")
        check(chooser is not None, "the open dialog shows a file chooser")
        if chooser:
            page.call("DOM.setFileInputFiles", {"files": [demo_b], "backendNodeId": chooser["params"]["backendNodeId"]})
            chosen = page.evaluate("window.__e2eDialog")
            check(chosen == [demo_b], f"the open dialog answers the chosen paths ({chosen})")

        request = urllib.request.Request(origin + "/__corvane/ipc", method="POST",
                                         data=b'{"cmd":"read_legacy_ui_state","args":{}}',
                                         headers={"Content-Type": "application/json"})
        try:
            status = urllib.request.urlopen(request, timeout=5).status
        except urllib.error.HTTPError as e:
            status = e.code
        check(status == 403, f"a caller without the launch secret is refused ({status})")


        confirmed = wait_for(lambda: "GET /api/app/runtime-state" in shell.journal_text(), 20)
        check(bool(confirmed), "the supervisor started the backend and checked its identity")
        second = subprocess.run([shell.binary], env=shell.env, capture_output=True, timeout=30, stdin=subprocess.DEVNULL)
        check(second.returncode == 0 and b"warning:" not in second.stderr and shell.process.poll() is None,
              "a second start of the same edition hands over to the running copy and ends quietly")
        code = shell.stop()
        check(code == 0, f"the shell ends with exit code 0 after the exit protocol ({code})")
        text = shell.journal_text()
        check("POST /api/app/prepare-exit?instance_id=" in text, "the backend was asked to prepare the exit")
        check("POST /api/app/shutdown" in text, "the backend was asked to shut down")
        desktop_log = open(os.path.join(shell.data_dir, "logs", "desktop.log"), encoding="utf-8").read()
        check("[desktop] shutdown requested for instance " in desktop_log, "desktop.log records the shutdown")
        check(not os.path.exists(os.path.join(shell.data_dir, "recovery-required.json")), "no recovery marker after an orderly stop")
        check(not shell.browser_pids(), "the browser window is gone")
    finally:
        shell.close()


def window_closed_scenario(binary, standin):
    # Also a first run: no application-data folder exists yet.
    shell = Shell(binary, standin, "refuse-once", {"STANDIN_REFUSAL": "正在录制，请稍后关闭"})
    try:
        shell.start()
        check(shell.page() is not None, "second run: the window opens")
        check(bool(wait_for(lambda: "GET /api/app/runtime-state" in shell.journal_text(), 20)),
              "second run: the backend is confirmed")
        first = shell.browser_pids()
        for pid in first:
            os.kill(pid, signal.SIGKILL)
        shown = wait_for(lambda: "[CS2 Vantora — 暂时无法关闭] warning: 正在录制，请稍后关闭" in shell.output_text(), 20)
        check(bool(shown), "closing the window through the desktop asks the backend, and its refusal is shown")
        back = wait_for(lambda: [p for p in shell.browser_pids() if p not in first], 20)
        check(bool(back), "the refused close brings the window back")
        check(shell.process.poll() is None, "the shell keeps running after the refusal")
        code = shell.stop()
        check(code == 0, f"a later stop request is allowed and ends the shell ({code})")
    finally:
        shell.close()


def main():
    binary, standin = sys.argv[1], sys.argv[2]
    if not (shutil.which("chromium") or shutil.which("chromium-browser")):
        print("skipped: no Chromium on PATH")
        return 77
    main_scenario(binary, standin)
    window_closed_scenario(binary, standin)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
