#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Latency per frame from the source's log and the probe's output.

    analyze.py SOURCE_LOG PROBE_OUT [--path http|rtp|KIND] [--picture I]
               [--from NS] [--to NS] [--fps 25] [--cpu CPU_SAMPLES] [--json]
    analyze.py --pace PROBE_OUT [--picture I] [--from NS] [--to NS] [--fps 25] [--json]

For every number the probe saw first at T, the frame of that number sent
last before T: latency = T - sent. Frames seen between --from and --to
(CLOCK_MONOTONIC ns; default: all) count. Prints median, 90th percentile,
slope of a least-squares line through latency over time (ms per minute),
frames shown (numbers seen / frames sent in the window), and, when the
source stalled in the window, the catch-up: from the source coming back
to the first frame after which the pane stays within 2 frames of its
median latency of the 10 s before the stall for 1 s. Also the first
picture: from the probe's start (launched right after the player) to the
first number it read; and with --cpu (lines "T TICKS": the player's user +
system clock ticks at T, sampled every few hundred ms) the player's CPU
seconds between the window's first and last frame. The shortest stay is
the least time a number stayed on screen before the next one showed (to
the probe's poll, a few ms): how soon a frame that came right behind
another was drawn over it. Freezes: how many numbers stayed on screen
longer than 2.5 frame periods in the window (a clump held, a late frame).
The start freeze is the longest a number
stayed on screen from the first picture to --from (the warm-up): a
picture that stood still while the player settled.

--pace is for files: no source log; it says how evenly the numbers came
on screen: numbers seen, numbers skipped, steps back, the time each stayed
(median, 90th percentile, how many stayed over 1.5 frame periods: held or
repeated), and the speed (frames advanced per frame period of wall time).
"""

import argparse
import bisect
import json
import os
import statistics


def percentile(values, q):
    v = sorted(values)
    if not v:
        return float("nan")
    k = (len(v) - 1) * q
    lo = int(k)
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (k - lo)


def slope_per_minute(points):
    if len(points) < 2:
        return float("nan")
    n = len(points)
    mx = sum(t for t, _ in points) / n
    my = sum(v for _, v in points) / n
    sxx = sum((t - mx) ** 2 for t, _ in points)
    sxy = sum((t - mx) * (v - my) for t, v in points)
    return sxy / sxx * 60e9 if sxx else float("nan")


def cpu_between(path, t0, t1):
    """CPU seconds of the sampled process from t0 to t1 (ticks interpolated
    between samples), and t1 - t0 in seconds."""
    samples = []
    with open(path) as f:
        for line in f:
            w = line.split()
            if len(w) == 2:
                samples.append((int(w[0]), int(w[1])))
    if len(samples) < 2:
        return None, None

    def ticks_at(t):
        i = bisect.bisect_left(samples, (t, -1))
        if i == 0:
            return samples[0][1]
        if i == len(samples):
            return samples[-1][1]
        (ta, a), (tb, b) = samples[i - 1], samples[i]
        return a + (b - a) * (t - ta) / (tb - ta)

    return (ticks_at(t1) - ticks_at(t0)) / os.sysconf("SC_CLK_TCK"), (t1 - t0) / 1e9


def analyze(source_log, probe_out, path="http", picture=0, t_from=None, t_to=None, fps=25, cpu_samples=None):
    sent = {}  # number % 65536 -> sorted send times
    all_sent = []
    stalls = []
    begin = None
    with open(source_log) as f:
        for line in f:
            w = line.split()
            if w[0] == path:
                n, t = int(w[1]), int(w[2])
                sent.setdefault(n % 65536, []).append(t)
                all_sent.append(t)
            elif w[0] == "stall_begin":
                begin = int(w[1])
            elif w[0] == "stall_end" and begin is not None:
                stalls.append((begin, int(w[1])))
    for v in sent.values():
        v.sort()
    all_sent.sort()

    seen = []
    poll = {}
    start = None
    with open(probe_out) as f:
        for line in f:
            w = line.split()
            if w[0] == "start":
                start = int(w[1])
            elif w[0] == "seen" and int(w[1]) == picture:
                seen.append((int(w[3]), int(w[2])))
            elif w[0] in ("poll_cost_us", "poll_interval_us", "polls", "unreadable_polls"):
                poll[w[0]] = " ".join(w[1:])
    seen.sort()
    if t_from is None:
        t_from = seen[0][0] if seen else 0
    if t_to is None:
        t_to = seen[-1][0] if seen else 0

    points = []  # (seen time, latency ns, number)
    ahead = []  # seen times of numbers on screen before the source logged them
    for t, n in seen:
        times = sent.get(n)
        if not times:
            continue
        i = bisect.bisect_right(times, t)
        if i < len(times) and times[i] - t < 1e9:
            # Sent again within a second after: the source's time came late
            # (frame N of a source that starts from 0 for each player is not
            # the N of an earlier player's run).
            ahead.append(t)
            continue
        if i == 0:
            continue
        points.append((t, t - times[i - 1], n))

    window = [(t, lat) for t, lat, _ in points if t_from <= t <= t_to]
    ahead_in_window = sum(1 for t in ahead if t_from <= t <= t_to)
    lats = [lat / 1e6 for _, lat in window]
    stays = [(b[0] - a[0]) / 1e6 for a, b in zip(window, window[1:])]
    early = [t for t, _ in seen if t <= t_from]
    start_stays = [(b - a) / 1e6 for a, b in zip(early, early[1:])]
    # Frames sent from the first to the last one seen in the window.
    frames_sent = 0
    if window:
        first, last = window[0][0] - window[0][1], window[-1][0] - window[-1][1]
        frames_sent = bisect.bisect_right(all_sent, last) - bisect.bisect_left(all_sent, first)
    out = {
        # Frames on screen before the source logged them count as shown,
        # with no latency.
        "frames_seen": len(window) + ahead_in_window,
        "seen_before_sent": ahead_in_window,
        "frames_sent": frames_sent,
        "shown": (len(window) + ahead_in_window) / frames_sent if frames_sent else float("nan"),
        "median_ms": statistics.median(lats) if lats else float("nan"),
        "p90_ms": percentile(lats, 0.9),
        "min_ms": min(lats) if lats else float("nan"),
        "max_ms": max(lats) if lats else float("nan"),
        "stay_min_ms": min(stays) if stays else float("nan"),
        "freezes": sum(1 for s in stays if s > 2.5e3 / fps),
        "start_freeze_ms": max(start_stays) if start_stays else float("nan"),
        "slope_ms_per_min": slope_per_minute([(t, lat / 1e6) for t, lat in window]),
        "first_picture_s": (seen[0][0] - start) / 1e9 if seen and start is not None else None,
        "poll": poll,
    }
    if cpu_samples and window:
        out["cpu_s"], out["cpu_window_s"] = cpu_between(cpu_samples, window[0][0], window[-1][0])

    frame_ns = 1e9 / fps
    catchups = []
    for b, e in stalls:
        if not (t_from <= b <= t_to):
            continue
        before = [lat for t, lat, _ in points if b - 10e9 <= t < b]
        if not before:
            continue
        former = statistics.median(before)
        after = [(t, lat) for t, lat, _ in points if t >= e]
        caught = None
        for i, (t, lat) in enumerate(after):
            if lat > former + 2 * frame_ns:
                continue
            rest = [l2 for t2, l2 in after[i:] if t2 <= t + 1e9]
            if all(l2 <= former + 2 * frame_ns for l2 in rest) and after[-1][0] >= t + 1e9:
                caught = t
                break
        peak = max((lat for t, lat in after if t <= e + 10e9), default=float("nan"))
        catchups.append({
            "stall_s": (e - b) / 1e9,
            "former_ms": former / 1e6,
            "catch_up_s": (caught - e) / 1e9 if caught is not None else None,
            "peak_after_ms": peak / 1e6,
        })
    out["catchups"] = catchups
    return out


def pace(probe_out, picture=0, t_from=None, t_to=None, fps=25):
    seen = []
    with open(probe_out) as f:
        for line in f:
            w = line.split()
            if w[0] == "seen" and int(w[1]) == picture:
                seen.append((int(w[3]), int(w[2])))
    seen.sort()
    seen = [(t, n) for t, n in seen if (t_from is None or t >= t_from) and (t_to is None or t <= t_to)]
    out = {"frames_seen": len(seen)}
    if len(seen) < 2:
        return out
    period = 1e9 / fps
    skipped = sum(max(0, b[1] - a[1] - 1) for a, b in zip(seen, seen[1:]))
    back = sum(1 for a, b in zip(seen, seen[1:]) if b[1] <= a[1])
    stays = [(b[0] - a[0]) / 1e6 for a, b in zip(seen, seen[1:])]
    out.update({
        "first": seen[0][1],
        "last": seen[-1][1],
        "skipped": skipped,
        "steps_back": back,
        "stay_median_ms": statistics.median(stays),
        "stay_p90_ms": percentile(stays, 0.9),
        "held": sum(1 for s in stays if s > 1.5 * period / 1e6),
        "speed": (seen[-1][1] - seen[0][1]) * period / (seen[-1][0] - seen[0][0]),
    })
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--pace", action="store_true")
    p.add_argument("source_log")
    p.add_argument("probe_out", nargs="?")
    p.add_argument("--path", default="http")
    p.add_argument("--picture", type=int, default=0)
    p.add_argument("--from", dest="t_from", type=int)
    p.add_argument("--to", dest="t_to", type=int)
    p.add_argument("--fps", type=int, default=25)
    p.add_argument("--cpu")
    p.add_argument("--json", action="store_true")
    a = p.parse_args()
    if a.pace:
        r = pace(a.source_log, a.picture, a.t_from, a.t_to, a.fps)
        print(json.dumps(r) if a.json else " ".join("%s %s" % kv for kv in r.items()))
        return
    r = analyze(a.source_log, a.probe_out, a.path, a.picture, a.t_from, a.t_to, a.fps, a.cpu)
    if a.json:
        print(json.dumps(r))
        return
    print("median %.1f ms  p90 %.1f ms  min %.1f  max %.1f  slope %.2f ms/min  frames %d of %d (%.3f)"
          "  shortest stay %.1f ms" % (
              r["median_ms"], r["p90_ms"], r["min_ms"], r["max_ms"], r["slope_ms_per_min"],
              r["frames_seen"], r["frames_sent"], r["shown"], r["stay_min_ms"]))
    if r["seen_before_sent"]:
        print("%d frames on screen before the source logged them: no latency counted" % r["seen_before_sent"])
    for c in r["catchups"]:
        print("stall %.1f s: former %.1f ms, catch-up %s, peak after %.1f ms" % (
            c["stall_s"], c["former_ms"],
            "%.2f s" % c["catch_up_s"] if c["catch_up_s"] is not None else "never", c["peak_after_ms"]))
    print("poll: %s" % r["poll"])


if __name__ == "__main__":
    main()
