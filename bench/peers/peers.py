#!/usr/bin/env python3
"""Side-by-side run of the same small scene in several engines under Xvfb.

For each engine it reports, as the median of several interleaved runs:
  text_ms   time from process start to the first presented frame that shows
            the message text (read from Xvfb's frame buffer file, polled
            every 2 ms);
  peak_mib  peak resident memory (VmHWM) at the click wait;
  idle_cpu  CPU use while idle at the click wait: utime+stime over 10 s, as
            a percentage of one core.
"""
import argparse
import json
import mmap
import os
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


class FrameBuffer:
    """The screen of an Xvfb started with -fbdir: an XWD file kept current."""

    def __init__(self, path):
        self.file = open(path, "rb")
        self.map = mmap.mmap(self.file.fileno(), 0, access=mmap.ACCESS_READ)
        header = struct.unpack(">25I", self.map[:100])
        self.width, self.height = header[4], header[5]
        self.bytes_per_line = header[12]
        self.offset = header[0] + header[19] * 12

    def white_pixels(self, x0, y0, x1, y1):
        """Pure white pixels (as text cores are) in a rectangle."""
        count = 0
        for y in range(y0, y1):
            start = self.offset + y * self.bytes_per_line + x0 * 4
            row = self.map[start:start + (x1 - x0) * 4]
            count += row.count(b"\xff\xff\xff\x00") + row.count(b"\xff\xff\xff\xff")
        return count


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def run_once(engine, fb, display, idle_seconds, timeout):
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    start = time.monotonic()
    proc = subprocess.Popen(engine["command"], cwd=engine["cwd"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        x0, y0, x1, y1 = engine["text_box"]
        text_ms = None
        while time.monotonic() - start < timeout:
            if fb.white_pixels(x0, y0, x1, y1) >= engine.get("min_white", 40):
                text_ms = (time.monotonic() - start) * 1000
                break
            if proc.poll() is not None:
                raise RuntimeError(f"{engine['name']} exited with {proc.returncode} before showing text")
            time.sleep(0.002)
        if text_ms is None:
            raise RuntimeError(f"{engine['name']}: no text within {timeout} s")
        time.sleep(2)  # let start-up work finish
        before = cpu_ticks(proc.pid)
        time.sleep(idle_seconds)
        idle = (cpu_ticks(proc.pid) - before) / TICKS / idle_seconds * 100
        return {"text_ms": text_ms, "peak_mib": peak_kib(proc.pid) / 1024, "idle_cpu": idle}
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engines", help="JSON file describing the engines")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--idle", type=float, default=10)
    parser.add_argument("--display", default=":93")
    args = parser.parse_args()
    with open(args.engines) as f:
        engines = json.load(f)

    fbdir = tempfile.mkdtemp(prefix="serenade-peers-")
    xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "1280x720x24", "-fbdir", fbdir, "-noreset",
                             "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.exists(os.path.join(fbdir, "Xvfb_screen0")):
                break
            time.sleep(0.05)
        time.sleep(0.3)
        fb = FrameBuffer(os.path.join(fbdir, "Xvfb_screen0"))
        # Runs are interleaved (one of each engine per round) so that a
        # slow spell of the machine weighs on every engine alike.
        runs = {engine["name"]: [] for engine in engines}
        for _ in range(args.runs):
            for engine in engines:
                runs[engine["name"]].append(run_once(engine, fb, args.display, args.idle, 30))
        results = {}
        for name, rs in runs.items():
            results[name] = {k: statistics.median(r[k] for r in rs) for k in rs[0]}
            results[name]["runs"] = rs
    finally:
        xvfb.terminate()
        xvfb.wait()

    print(f"{'engine':<14}{'text (ms)':>12}{'peak (MiB)':>12}{'idle CPU (%)':>14}")
    for name, r in results.items():
        print(f"{name:<14}{r['text_ms']:>12.0f}{r['peak_mib']:>12.1f}{r['idle_cpu']:>14.2f}")
    # Every other engine against the second one (the reference engine).
    names = list(results)
    if len(names) >= 2:
        ref = results[names[1]]
        print()
        for name in names[:1] + names[2:]:
            a = results[name]
            print(f"{name} / {names[1]}: text {a['text_ms'] / ref['text_ms']:.2f}x, "
                  f"memory {a['peak_mib'] / ref['peak_mib']:.2f}x, "
                  f"idle CPU {a['idle_cpu'] / max(ref['idle_cpu'], 1e-9):.2f}x")
    json.dump(results, sys.stderr, indent=1)


if __name__ == "__main__":
    main()
