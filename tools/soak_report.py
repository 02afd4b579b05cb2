#!/usr/bin/env python3
"""The figures of a soak run and whether they stayed flat.

    soak_report.py SAMPLES.csv

SAMPLES.csv (written by tools/soak.sh) has a header and one row per sample:
seconds since the game rendered, private_bytes, handles, gdi_objects,
user_objects, and renders (1 when the game's picture changed while the
sample was taken). Prints first, last and maximum of each figure and the
verdict; exit code 0 when flat, 1 when not, 2 when the file cannot be used.

A figure is flat unless
  - the mean of the last quarter of the samples is above the mean of the
    first quarter by more than its allowance (a share of the first
    quarter's mean, at least a floor), or
  - the quarter means rise at every quarter and the last one is above the
    first by more than its creep (growth too slow for the first rule).
The run is flat when every figure is and the game rendered at every sample.
"""
import csv
import sys

MIB = 1 << 20
# column, name, unit, share, floor, creep. The creep is more than the few
# samples that catch a game frame halfway (its bitmap and brushes) can add
# to a quarter's mean.
FIGURES = [
    ("private_bytes", "private memory", "MiB", 0.05, 2 * MIB, 1 * MIB),
    ("handles", "handles", "", 0.02, 2, 1),
    ("gdi_objects", "GDI objects", "", 0.02, 2, 1),
    ("user_objects", "USER objects", "", 0.02, 2, 1),
]
MIN_SAMPLES = 4


class Unusable(Exception):
    pass


def read_samples(path):
    try:
        with open(path, newline="", encoding="utf-8") as f:
            rows = list(csv.DictReader(f))
    except OSError as e:
        raise Unusable(f"{path}: {e.strerror}")
    wanted = [column for column, *_ in FIGURES] + ["seconds", "renders"]
    samples = []
    for number, row in enumerate(rows, start=2):
        try:
            samples.append({column: int(row[column]) for column in wanted})
        except (KeyError, TypeError, ValueError):
            raise Unusable(f"{path}:{number}: not a sample row: {row}")
    if len(samples) < MIN_SAMPLES:
        raise Unusable(f"{path}: {len(samples)} samples, at least {MIN_SAMPLES} needed")
    return samples


def quarters(values):
    """The four quarters in order (their sizes differ by one at most)."""
    n = len(values)
    bounds = [n * i // 4 for i in range(5)]
    return [values[bounds[i]:bounds[i + 1]] for i in range(4)]


def mean(values):
    return sum(values) / len(values)


def shown(value, unit):
    if unit == "MiB":
        return f"{value / MIB:.1f} MiB"
    return str(value) if value == int(value) else f"{value:.1f}"


def judge(values, unit, share, floor, creep):
    """None when flat, else why not."""
    means = [mean(q) for q in quarters(values)]
    rise = means[3] - means[0]
    allowance = max(share * means[0], floor)
    if rise > allowance:
        return (f"the last quarter's mean is {shown(rise, unit)} above the first's "
                f"(allowed {shown(allowance, unit)})")
    if all(b > a for a, b in zip(means, means[1:])) and rise > creep:
        return f"it rises at every quarter, by {shown(rise, unit)} in all"
    return None


def report(samples):
    """The lines to print and whether the run was flat."""
    lines, flat = [], True
    span = samples[-1]["seconds"] - samples[0]["seconds"]
    lines.append(f"{len(samples)} samples over {span} s")
    for column, name, unit, share, floor, creep in FIGURES:
        values = [s[column] for s in samples]
        why = judge(values, unit, share, floor, creep)
        flat = flat and why is None
        lines.append(f"{name:15} first {shown(values[0], unit):>10}  last {shown(values[-1], unit):>10}  "
                     f"max {shown(max(values), unit):>10}  {'flat' if why is None else 'GROWS: ' + why}")
    still = [s["seconds"] for s in samples if not s["renders"]]
    if still:
        flat = False
        lines.append(f"the game's picture did not change at {len(still)} samples (first at {still[0]} s)")
    else:
        lines.append("the game rendered at every sample")
    lines.append("verdict: " + ("flat" if flat else "not flat"))
    return lines, flat


def main():
    if len(sys.argv) != 2:
        print("usage: soak_report.py SAMPLES.csv", file=sys.stderr)
        return 2
    try:
        lines, flat = report(read_samples(sys.argv[1]))
    except Unusable as e:
        print(f"[soak] {e}")
        return 2
    for line in lines:
        print(f"[soak] {line}")
    return 0 if flat else 1


if __name__ == "__main__":
    sys.exit(main())
