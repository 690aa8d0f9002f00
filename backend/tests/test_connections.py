"""How many connections the server holds: idle sockets cannot lock the shell out."""

import os
import resource
import socket
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import BackendProcess  # noqa: E402

from server.connections import ConnectionGate  # noqa: E402

INSTANCE = "test-instance-7f3a"
FILE_LIMIT = 128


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
                calls = [
                    ("GET", "/api/health", {}),
                    ("GET", "/api/app/runtime-state", {}),
                    ("POST", f"/api/app/prepare-exit?instance_id={INSTANCE}", {}),
                    ("GET", "/api/config", {"Origin": "corvane://localhost"}),
                    ("GET", "/api/demos/compact", {"Origin": "corvane://localhost"}),
                ]
                for round_ in range(3):
                    for method, path, headers in calls:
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


if __name__ == "__main__":
    unittest.main()
