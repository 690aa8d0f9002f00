"""How many connections the server holds: idle sockets cannot lock the shell out."""

import errno
import os
import resource
import socket
import sys
import threading
import time
import unittest
from types import SimpleNamespace
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import BackendProcess  # noqa: E402

from server.connections import ConnectionGate  # noqa: E402
from server.http import VantoraServer  # noqa: E402
from server.routing import Router  # noqa: E402

INSTANCE = "test-instance-7f3a"
FILE_LIMIT = 128
SHELL_CALLS = [
    ("GET", "/api/health", {}),
    ("GET", "/api/app/runtime-state", {}),
    ("POST", f"/api/app/prepare-exit?instance_id={INSTANCE}", {}),
    ("GET", "/api/config", {"Origin": "corvane://localhost"}),
    ("GET", "/api/demos/compact", {"Origin": "corvane://localhost"}),
]


def ended(sock: socket.socket) -> bool:
    """True when the other side closed (or cut) the connection."""
    sock.setblocking(False)
    try:
        return sock.recv(1) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True
    finally:
        sock.setblocking(True)


class ConnectionBoundTest(unittest.TestCase):
    def test_hundreds_of_idle_sockets_and_the_shell_is_still_answered(self):
        with BackendProcess(limits={resource.RLIMIT_NOFILE: FILE_LIMIT}) as backend:
            idle = []
            try:
                for _ in range(300):
                    idle.append(socket.create_connection(("127.0.0.1", backend.port), timeout=10))
                for round_ in range(3):
                    for method, path, headers in SHELL_CALLS:
                        with self.subTest(round=round_, path=path):
                            self.assertEqual(backend.call(method, path, headers=headers, timeout=10).status, 200)
                    idle += [socket.create_connection(("127.0.0.1", backend.port), timeout=10) for _ in range(50)]
                descriptors = len(os.listdir(f"/proc/{backend.process.pid}/fd"))
                self.assertLess(descriptors, FILE_LIMIT)
                deadline = time.monotonic() + 10
                while sum(ended(s) for s in idle) < len(idle) - FILE_LIMIT // 4 and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertGreaterEqual(sum(ended(s) for s in idle), len(idle) - FILE_LIMIT // 4)
            finally:
                for sock in idle:
                    sock.close()
            self.assertEqual(backend.call("GET", "/api/health").status, 200)


    def test_hundreds_of_slow_bodies_and_the_shell_is_still_answered(self):
        # Connections that send a head at once and then their body a byte a second: each holds
        # a descriptor until the gate closes it; the shell's calls are answered all the while and
        # the server does not spin.
        with BackendProcess(limits={resource.RLIMIT_NOFILE: FILE_LIMIT}) as backend:
            head = (f"PUT /api/config HTTP/1.1\r\nHost: 127.0.0.1:{backend.port}\r\n"
                    "Content-Type: application/json\r\nContent-Length: 4000\r\n\r\n").encode()
            slow, stop = [], threading.Event()

            def trickle():
                while not stop.wait(1.0):
                    for sock in list(slow):
                        try:
                            sock.send(b" ")
                        except OSError:
                            pass
            sender = threading.Thread(target=trickle, daemon=True)
            sender.start()
            try:
                for round_ in range(3):
                    for _ in range(150):
                        sock = socket.create_connection(("127.0.0.1", backend.port), timeout=10)
                        sock.sendall(head)
                        slow.append(sock)
                    for method, path, headers in SHELL_CALLS:
                        with self.subTest(round=round_, path=path):
                            self.assertEqual(backend.call(method, path, headers=headers, timeout=10).status, 200)
                self.assertLess(len(os.listdir(f"/proc/{backend.process.pid}/fd")), FILE_LIMIT)
                before = cpu_seconds(backend.process.pid)
                time.sleep(3)
                self.assertLess(cpu_seconds(backend.process.pid) - before, 1.5)   # no busy loop
                ended_count = sum(ended(s) for s in slow)
                self.assertGreaterEqual(ended_count, len(slow) - FILE_LIMIT // 4)
            finally:
                stop.set()
                sender.join(5)
                for sock in slow:
                    sock.close()
            self.assertEqual(backend.call("GET", "/api/health").status, 200)


def cpu_seconds(pid: int) -> float:
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class AcceptBackoffTest(unittest.TestCase):
    def test_accept_failing_for_want_of_descriptors_waits_between_tries(self):
        server = VantoraServer(0, Router(), SimpleNamespace(development=False, data_dir="/nonexistent"))
        listener, tries = server.socket, []

        class Exhausted:   # the listening socket while every descriptor is taken
            def fileno(self):
                return listener.fileno()

            def accept(self):
                tries.append(time.monotonic())
                raise OSError(errno.EMFILE, "Too many open files")

        waiting = socket.create_connection(("127.0.0.1", server.port))   # keeps the listener readable
        server.socket = Exhausted()
        thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
        thread.start()
        time.sleep(1.5)
        server.shutdown()
        thread.join(5)
        server.socket = listener
        server.server_close()
        waiting.close()
        self.assertGreater(len(tries), 2)
        self.assertLess(len(tries), 20)   # waits of 10, 20, 40 … ms up to 0.5 s, not thousands of tries


class GateTest(unittest.TestCase):
    def pairs(self, n):
        out = [socket.socketpair() for _ in range(n)]
        self.addCleanup(lambda: [s.close() for pair in out for s in pair])
        return out

    def test_the_oldest_silent_go_first_and_a_request_under_way_stays(self):
        gate = ConnectionGate(limit=3, silent_s=60, head_s=60)
        pairs = self.pairs(5)
        gate.admit(pairs[0][0])
        gate.handling(pairs[0][0])          # a request being answered (an analysis, the event stream)
        for ours, _ in pairs[1:]:
            gate.admit(ours)
        self.assertEqual([ended(theirs) for _, theirs in pairs], [False, True, True, False, False])
        self.assertEqual(gate.open_count(), 5)   # until their threads end
        for ours, _ in pairs[1:3]:
            gate.closed(ours)
        self.assertEqual(gate.open_count(), 3)

    def test_a_silent_connection_and_a_slow_head_are_cut_in_time(self):
        gate = ConnectionGate(limit=100, silent_s=0.2, head_s=0.4)
        silent, slow, answered = self.pairs(3)
        for ours, _ in (silent, slow, answered):
            gate.admit(ours)
        gate.started(slow[0])
        gate.handling(answered[0])
        time.sleep(0.3)
        gate.sweep()
        self.assertEqual([ended(p[1]) for p in (silent, slow, answered)], [True, False, False])
        time.sleep(0.2)
        gate.sweep()
        self.assertEqual([ended(p[1]) for p in (silent, slow, answered)], [True, True, False])

    def test_a_slow_body_is_cut_at_its_bound_and_counts_against_the_limit(self):
        gate = ConnectionGate(limit=3, silent_s=60, head_s=60, body_s=0.3)
        body, large, answered, newer, newest = pairs = self.pairs(5)
        for ours, _ in pairs[:3]:
            gate.admit(ours)
            gate.started(ours)
        gate.reading_body(body[0], 10)
        gate.reading_body(large[0], 256 * 1024)   # a second more for its size
        gate.reading_body(answered[0], 10)
        gate.handling(answered[0])
        time.sleep(0.4)
        gate.sweep()
        self.assertEqual([ended(p[1]) for p in pairs[:3]], [True, False, False])
        gate.closed(body[0])   # its thread ended
        # Over the limit the oldest waiting connection goes, one sending its body too.
        gate.admit(newer[0])
        gate.started(newer[0])
        gate.reading_body(newer[0], 10)
        gate.admit(newest[0])
        self.assertEqual([ended(p[1]) for p in pairs], [True, True, False, False, False])


if __name__ == "__main__":
    unittest.main()
