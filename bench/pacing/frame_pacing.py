#!/usr/bin/env python3
"""Frame pacing of a game run in a window, read from the CSV that `quindle --frame-times FILE` writes.

Prints the distribution of the frame times (from one frame's start to the next one's: what the player sees),
over every frame after the first second and over the frames in play, and the worst frames with where their
time went and what happened in them (a change of the run state or the scene, objects made or dropped).

    bench/pacing/frame_pacing.py FILE.csv [--worst 15] [--skip-seconds 1]
"""
import argparse
import csv
import math
import sys


# The run states of the game loop in which the runner is on the track.
RUNNING = ("start", "play", "fly", "bonus")


def percentile(sorted_values, p):
    """Nearest rank: the smallest value with at least p of the values at or below it."""
    if not sorted_values:
        return 0.0
    rank = max(1, math.ceil(p * len(sorted_values)))
    return sorted_values[rank - 1]


def distribution(rows):
    times = sorted(r["frame_ms"] for r in rows)
    if not times:
        return None
    median = percentile(times, 0.5)
    return {
        "frames": len(times),
        "mean": sum(times) / len(times),
        "median": median,
        "p90": percentile(times, 0.9),
        "p99": percentile(times, 0.99),
        "max": times[-1],
        "over_25": sum(1 for t in times if t > 25.0),
        "ratio": percentile(times, 0.99) / median if median > 0 else float("inf"),
    }


def print_distribution(name, d):
    if d is None:
        print(f"{name}: no frames")
        return
    print(
        f"{name}: {d['frames']} frames, mean {d['mean']:.2f} ms, median {d['median']:.2f}, p90 {d['p90']:.2f}, "
        f"p99 {d['p99']:.2f}, max {d['max']:.2f} ms; p99/median {d['ratio']:.2f}; "
        f"{d['over_25']} frames over 25 ms"
    )


def what_happened(rows, i):
    """The changes at the start of frame i: run state, scene, objects made or dropped."""
    notes = []
    if i > 0:
        before, now = rows[i - 1], rows[i]
        if before["status"] != now["status"]:
            notes.append(f"state {before['status']}->{now['status']}")
        if before["scene"] != now["scene"]:
            notes.append(f"scene {before['scene']}->{now['scene']}")
        made = now["objects"] - before["objects"]
        if made:
            notes.append(f"objects {made:+d}")
    r = rows[i]
    if r["mesh_uploads"] or r["texture_uploads"]:
        notes.append(f"uploads {r['mesh_uploads']} meshes, {r['texture_uploads']} pictures "
                     f"({r['upload_bytes'] / 1024:.0f} KiB)")
    if r["first_draw_states"]:
        notes.append(f"{r['first_draw_states']} draw states never drawn before")
    return ", ".join(notes)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("file")
    parser.add_argument("--worst", type=int, default=15, help="how many of the slowest frames to list")
    parser.add_argument("--skip-seconds", type=float, default=1.0, help="leave out the set-up at the start")
    args = parser.parse_args()

    rows = []
    with open(args.file, newline="") as f:
        for r in csv.DictReader(f):
            for key in ("frame", "draw_calls", "objects", "mesh_uploads", "texture_uploads", "upload_bytes",
                        "first_draw_states"):
                r[key] = int(r[key])
            for key in ("start_ms", "frame_ms", "poll_ms", "step_ms", "draw_ms", "gather_ms", "submit_ms",
                        "swap_ms", "wait_ms"):
                r[key] = float(r[key])
            rows.append(r)
    if not rows:
        print("no frames in the file", file=sys.stderr)
        return 1
    # The last frame's time runs to the end of the loop, not to a next frame's start.
    measured = [r for r in rows[:-1] if r["start_ms"] >= args.skip_seconds * 1000.0]
    print(f"{args.file}: {len(rows)} frames in {rows[-1]['start_ms'] / 1000.0:.1f} s")
    print_distribution("all frames", distribution(measured))
    print_distribution("in a run", distribution([r for r in measured if r["status"] in RUNNING]))
    print_distribution("menus and pages", distribution([r for r in measured if r["status"] == "menu"]))
    busy = [r["frame_ms"] - r["wait_ms"] for r in measured]
    busy.sort()
    print(f"work per frame (without the wait for the frame time): median {percentile(busy, 0.5):.2f} ms, "
          f"p90 {percentile(busy, 0.9):.2f}, p99 {percentile(busy, 0.99):.2f}, max {busy[-1]:.2f} ms")

    index = {r["frame"]: i for i, r in enumerate(rows)}
    worst = sorted(measured, key=lambda r: r["frame_ms"], reverse=True)[: args.worst]
    print(f"\nthe {len(worst)} slowest frames (ms):")
    print(f"{'frame':>6} {'at s':>7} {'frame':>7} {'step':>7} {'draw':>7} {'gl':>6} {'swap':>6} {'wait':>6} "
          f"{'calls':>5} {'state':>6}  scene / what happened")
    for r in worst:
        i = index[r["frame"]]
        print(f"{r['frame']:>6} {r['start_ms'] / 1000.0:>7.2f} {r['frame_ms']:>7.2f} {r['step_ms']:>7.2f} "
              f"{r['draw_ms']:>7.2f} {r['submit_ms']:>6.2f} {r['swap_ms']:>6.2f} {r['wait_ms']:>6.2f} "
              f"{r['draw_calls']:>5} {r['status']:>6}  {r['scene']} {what_happened(rows, i)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
