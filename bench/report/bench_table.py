#!/usr/bin/env python3
"""Reads the JSON output of the benchmark programs and prints one table: every
figure with its goal and whether it was met (Markdown, ready for the README).

    bench_table.py [--strict] [--no-qt] RESULTS.json... [--wine WINE-RESULTS.json...]

--no-qt: the build has no Qt, so the paint figures are skipped, not missing.
--wine: the files after it are the Windows build's figures, measured under Wine;
        they are added as information rows (Wine is not Windows: no goal), and a
        missing one is reported in its row without failing the table.

Exit status: 0 when every figure was measured, 2 when one is missing or its
benchmark failed; with --strict also 1 when a goal was missed.
"""
import json
import os
import platform
import sys


def load(paths):
    runs, context = {}, {}
    for path in paths:
        with open(path) as f:
            doc = json.load(f)
        context = context or doc.get("context", {})
        for b in doc.get("benchmarks", []):
            runs[b["name"]] = b
    return runs, context


def find(runs, prefix, aggregate=None):
    """The run whose name starts with `prefix` (the median aggregate when asked)."""
    for name, b in runs.items():
        if not name.startswith(prefix):
            continue
        if aggregate and b.get("aggregate_name") != aggregate:
            continue
        return b
    return None


QT_BENCHMARKS = {"BM_PanelPaint", "BM_ButtonPaint"}

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def time_ms(b):
    return b["real_time"] * UNIT_MS[b.get("time_unit", "ns")]


# (item, what, benchmark prefix, aggregate, value(b), detail(b), goal text, met(v))
ROWS = [
    ("1", "Request/reply round trip through TRediDevice, instantly answering controller (median)",
     "BM_RequestReplyRoundTrip", "median", time_ms,
     lambda b: "", "< 0.1 ms", lambda v: v < 0.1, "{:.3f} ms"),
    ("1", "Request/reply round trip, 99th percentile, while another thread keeps the other core busy",
     "BM_RequestReplyRoundTripTail", None, lambda b: b["p99_ms"],
     lambda b: "median {:.3f} ms, worst {:.3f} ms of {:.0f}".format(b["p50_ms"], b["max_ms"], b["samples"]),
     "< 0.5 ms", lambda v: v < 0.5, "{:.3f} ms"),
    ("2", "Full update I/O (scenario both, paced 1 report/ms/direction) / pacing floor (median of runs)",
     "BM_FullUpdateIo", None, lambda b: b["ratio_median"],
     lambda b: "I/O {:.1f} ms vs floor {:.1f} ms; runs {:.3f} to {:.3f}; {:.0f} transactions, {:.0f} reports out + {:.0f} in".format(
         b["io_ms_median"], b["pacing_floor_ms"], b.get("ratio_min", 0), b["ratio_max"], b["transactions"],
         b["reports_out"], b["reports_in"]),
     "<= 1.05", lambda v: v <= 1.05, "{:.3f}"),
    ("2", "Same run / strict limit (every report its own ms, replies after requests)",
     "BM_FullUpdateIo", None, lambda b: b["strict_ratio_median"],
     lambda b: "strict limit {:.0f} ms".format(b["strict_limit_ms"]),
     "(info)", None, "{:.3f}"),
    ("3", "CPU of the process while the worker waits 5 s for a replug",
     "BM_CpuWhileWaiting", None, lambda b: b["replug_wait_cpu_pct"],
     lambda b: "over {:.2f} s".format(b["replug_wait_s"]), "< 1 % of a core", lambda v: v < 1.0, "{:.2f} %"),
    ("3", "CPU of the process while the worker waits for a reply that never comes",
     "BM_CpuWhileWaiting", None, lambda b: b["reply_wait_cpu_pct"],
     lambda b: "over {:.2f} s (PrepareWrite wait)".format(b["reply_wait_s"]), "< 1 % of a core",
     lambda v: v < 1.0, "{:.3f} %"),
    ("3", "For comparison: a bare loop of 2 ms sleeps (what polling the presence flag would cost) on this machine",
     "BM_SleepPollBaseline", None, lambda b: b["sleep_poll_cpu_pct"],
     lambda b: "{:.0f} polls/s".format(b["polls_per_s"]), "(info)", None, "{:.2f} %"),
    ("4", "Paint of the main window's panel, 379 x 211, off-screen (median)",
     "BM_PanelPaint", "median", time_ms, lambda b: "", "< 1 ms", lambda v: v < 1.0, "{:.3f} ms"),
    ("4", "Paint of the install button, 185 x 73, off-screen (median)",
     "BM_ButtonPaint", "median", time_ms, lambda b: "", "< 1 ms", lambda v: v < 1.0, "{:.3f} ms"),
    ("5", "Replug detection: arrival to the worker seeing the flag, via notice pump and Connect (median)",
     "BM_ReplugDetection", None, lambda b: b["detect_ms_median"],
     lambda b: "worst {:.2f} ms of {:.0f}".format(b["detect_ms_max"], b["samples"]), "< 20 ms",
     lambda v: v < 20.0, "{:.2f} ms"),
]


# The Windows build under Wine: (what, benchmark prefix, aggregate, value(b), detail(b), format)
WINE_ROWS = [
    ("Request/reply round trip (median), Windows build under Wine",
     "BM_RequestReplyRoundTrip", "median", time_ms, lambda b: "", "{:.3f} ms"),
    ("Request/reply round trip, 99th percentile with the other core busy, Windows build under Wine",
     "BM_RequestReplyRoundTripTail", None, lambda b: b["p99_ms"],
     lambda b: "median {:.3f} ms, worst {:.3f} ms of {:.0f}".format(b["p50_ms"], b["max_ms"], b["samples"]),
     "{:.3f} ms"),
    ("Full update I/O / pacing floor (median of runs), Windows build under Wine",
     "BM_FullUpdateIo", None, lambda b: b["ratio_median"],
     lambda b: "I/O {:.1f} ms vs floor {:.1f} ms".format(b["io_ms_median"], b["pacing_floor_ms"]), "{:.3f}"),
]


def wine_lines(paths):
    runs, _ = load(paths) if paths else ({}, {})
    lines = []
    for what, prefix, aggregate, value, detail, fmt in WINE_ROWS:
        b = find(runs, prefix, aggregate)
        if b is None or b.get("error_occurred"):
            why = b.get("error_message", "failed") if b else "not run"
            lines.append(f"| W | {what} | — | (info) | | {why} |")
            continue
        lines.append(f"| W | {what} | {fmt.format(value(b))} | (info) | | {detail(b)} |")
    return lines


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def main(argv):
    strict = "--strict" in argv
    no_qt = "--no-qt" in argv
    wine_paths = []
    if "--wine" in argv:
        at = argv.index("--wine")
        argv, wine_paths = argv[:at], argv[at + 1:]
    paths = [a for a in argv if not a.startswith("--")]
    runs, context = load(paths)
    missing = missed = 0
    lines = ["| # | Measure | Result | Goal | Met | Details |", "|---|---|---|---|---|---|"]
    for item, what, prefix, aggregate, value, detail, goal, met, fmt in ROWS:
        b = find(runs, prefix, aggregate)
        if b is None and no_qt and prefix in QT_BENCHMARKS:
            lines.append(f"| {item} | {what} | — | {goal} | | skipped: built without Qt |")
            continue
        if b is None or b.get("error_occurred"):
            missing += 1
            why = b.get("error_message", "failed") if b else "not run"
            lines.append(f"| {item} | {what} | — | {goal} | NO | {why} |")
            continue
        v = value(b)
        verdict = "" if met is None else ("yes" if met(v) else "NO")
        if met is not None and not met(v):
            missed += 1
        lines.append(f"| {item} | {what} | {fmt.format(v)} | {goal} | {verdict} | {detail(b)} |")
    load_avg = context.get("load_avg") or (list(os.getloadavg()) if hasattr(os, "getloadavg") else [])
    print(f"Machine: {cpu_model()}, {os.cpu_count()} cores, load average "
          + " ".join(f"{x:.2f}" for x in load_avg[:3])
          + f" (shared and busy: figures are noisy); {context.get('date', '')}")
    print()
    if "--wine" in sys.argv:
        lines += wine_lines(wine_paths)
    print("\n".join(lines))
    if missing:
        return 2
    if strict and missed:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
