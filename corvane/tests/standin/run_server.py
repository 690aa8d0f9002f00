"""Test stand-in of the analysis backend: the three endpoints the desktop shell calls, with
answers chosen by the environment of the process that starts it.

STANDIN_MODE (comma-separated words):
  wrong-id      runtime-state answers without the instance id
  refuse        prepare-exit answers allowed=false with STANDIN_REFUSAL as the message
  refuse-once   like refuse for the first prepare-exit only
  slow-shutdown shutdown ends the process after STANDIN_SHUTDOWN_DELAY seconds
  never-exit    shutdown is acknowledged but the process keeps running
  exit-early    the process ends at once with code 4
  hang-exit     prepare-exit and shutdown never answer (a hung backend); the process keeps running
  bad-status    prepare-exit answers 503
  grandchild    starts a long-running child in a session of its own (a tool left running in
                the background); its pid goes to STANDIN_GRANDCHILD_PID
STANDIN_REFUSAL_EN: the refusal's message when the request asks for English (X-CS2-Quorvis-Locale).
STANDIN_JOURNAL: a file that gets one line per request ("METHOD PATH"), and one "REPORT <body>"
line for each POST /api/test/report (the test page's findings).

Cross-origin answers name only the origins the real backend allows: the desktop page
corvane://localhost, the interface's development server and the backend's own origin.
"""
import http.server
import json
import os
import subprocess
import sys
import threading
import time

MODE = set(filter(None, os.environ.get("STANDIN_MODE", "").split(",")))
PORT = int(os.environ["CS2_QUORVIS_PORT"])
INSTANCE = os.environ.get("CS2_QUORVIS_INSTANCE_ID", "")
JOURNAL = os.environ.get("STANDIN_JOURNAL")
REFUSED = []
ALLOWED_ORIGINS = {"corvane://localhost", "http://localhost:5173", "http://127.0.0.1:5173", "http://127.0.0.1:%d" % PORT}


def record(line):
    if JOURNAL:
        with open(JOURNAL, "a", encoding="utf-8") as f:
            f.write(line + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"  # every answer ends by closing the connection

    def log_message(self, *args):
        pass

    def cors(self):
        origin = self.headers.get("Origin")
        if origin in ALLOWED_ORIGINS:
            self.send_header("Access-Control-Allow-Origin", origin)
            self.send_header("Vary", "Origin")

    def answer(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.cors()
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def events(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-cache")
        self.cors()
        self.end_headers()
        self.wfile.write(b"data: {\"type\": \"hello\"}\n\n")
        self.wfile.flush()

    def do_GET(self):
        record("GET " + self.path)
        if self.path == "/api/app/runtime-state":
            shown = "someone-else" if "wrong-id" in MODE else INSTANCE
            self.answer(200, {"instance_id": shown, "status": "ready"})
        elif self.path == "/api/test/events":
            self.events()
        elif self.path.startswith("/api/config"):
            self.answer(200, {"language": "auto"})
        else:
            self.answer(404, {"detail": "not found"})

    def do_POST(self):
        record("POST " + self.path)
        if self.path == "/api/test/report":
            length = int(self.headers.get("Content-Length", "0"))
            record("REPORT " + self.rfile.read(length).decode("utf-8", "replace").replace("\n", " "))
            self.answer(200, {"ok": True})
        elif self.path.startswith("/api/app/prepare-exit"):
            if "hang-exit" in MODE:
                time.sleep(600)
            elif "bad-status" in MODE:
                self.answer(503, {"detail": "busy"})
            elif "refuse" in MODE or ("refuse-once" in MODE and not REFUSED):
                REFUSED.append(True)
                message = os.environ.get("STANDIN_REFUSAL", "")
                if self.headers.get("X-CS2-Quorvis-Locale") == "en" and "STANDIN_REFUSAL_EN" in os.environ:
                    message = os.environ["STANDIN_REFUSAL_EN"]
                self.answer(200, {"instance_id": INSTANCE, "allowed": False, "message": message})
            else:
                self.answer(200, {"instance_id": INSTANCE, "allowed": True, "message": ""})
        elif self.path == "/api/app/shutdown":
            if "hang-exit" in MODE:
                time.sleep(600)
            self.answer(200, {"ok": True})
            if "never-exit" not in MODE:
                delay = float(os.environ.get("STANDIN_SHUTDOWN_DELAY", "0")) if "slow-shutdown" in MODE else 0
                threading.Thread(target=lambda: (time.sleep(delay + 0.05), os._exit(0)), daemon=True).start()
        else:
            self.answer(404, {"detail": "not found"})

    def do_OPTIONS(self):
        self.send_response(204)
        self.cors()
        self.send_header("Access-Control-Allow-Headers", "Content-Type, X-CS2-Quorvis-Locale")
        self.send_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS")
        self.end_headers()


def main():
    record("START " + INSTANCE + " " + str(os.getpid()))
    if "exit-early" in MODE:
        sys.exit(4)
    if "grandchild" in MODE:
        child = subprocess.Popen(["sleep", "300"], start_new_session=True, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.environ["STANDIN_GRANDCHILD_PID"], "w", encoding="utf-8") as f:
            f.write(str(child.pid))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
