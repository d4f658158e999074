#!/usr/bin/env python3
"""Figures of the running app (a benchmark, not a test): idle CPU time and memory of the app's own
process, and the handoff latency from a second start to the page seeing the new address.

    tests/run-in-netns.sh python3 tests/e2e/measure_app.py --build BUILD/e2e
"""
import os
import statistics
import time

import harness
from process_figures import cpu_seconds, resident_kib

IDLE_SECONDS = 60
HANDOFFS = 20


def measure(s):
    s.start_server(root=os.path.join(harness.SOURCE, "demo"))
    app = s.start_app()
    s.wait_report("demo loaded")
    time.sleep(5)  # let the first layout and the page's start settle
    before = cpu_seconds(app.pid)
    time.sleep(IDLE_SECONDS)
    used = cpu_seconds(app.pid) - before
    print(f"idle: {used:.3f} s CPU of the app process in {IDLE_SECONDS} s "
          f"({100 * used / IDLE_SECONDS:.3f} %), resident memory {resident_kib(app.pid) / 1024:.1f} MiB")

    latencies = []
    for n in range(HANDOFFS):
        token = f"Bench{n}"
        started = time.monotonic()
        s.start_app(f"zelkvoice://pair/{token}").wait(5)
        s.wait_report(f"Adresse #{token}")
        latencies.append(time.monotonic() - started)
    print(f"handoff: median {1000 * statistics.median(latencies):.1f} ms over {HANDOFFS} "
          f"(min {1000 * min(latencies):.1f}, max {1000 * max(latencies):.1f})")


if __name__ == "__main__":
    harness.run([measure])
