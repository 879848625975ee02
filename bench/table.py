#!/usr/bin/env python3
"""Prints the benchmark table from the regex benchmark's JSON output and the
whole-run benchmark's lines.

    table.py REGEX_JSON MACHINE_LINES [RELEASE_LINES]

Every figure is the median over the repetitions; the spread is
(max - min) / median of the repetitions, the machine's noise. The ratio is
this program over the baseline: below 1 is better for times; for the own
CPU share and the peak memory the baseline column holds the target.
"""
import json
import statistics
import sys

# Regex figures: (row title, benchmark name without the engine, unit scale).
REGEX_ROWS = [
    ("query line 200 B, matching", "QueryLine{}/matching"),
    ("query line 200 B, not matching", "QueryLine{}/non_matching"),
    ("query line 10 KB without labels", "QueryLine{}/long_without_labels"),
    ("query line 10 KB, labels, failing", "QueryLine{}/long_with_labels_failing"),
    ("query: compile + 6 lines", "QueryDiscover{}"),
    ("release: 5 patterns, compile incl.", "Release{}"),
    ("version parts: 6x \\d+, compile incl.", "VersionPart{}"),
    ("reported versions: 4x wide, compile incl.", "NormalizeVersion{}"),
]


def regex_times(path):
    """Per benchmark name: the CPU times (ns) of the repetitions."""
    with open(path) as f:
        data = json.load(f)
    times = {}
    for run in data["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[run.get("time_unit", "ns")]
        times.setdefault(run["run_name"], []).append(run["cpu_time"] * scale)
    return times


def machine_runs(path, prefix="machine "):
    """Per (adapters, kind): list of dicts of the measured numbers."""
    runs = {}
    with open(path) as f:
        for line in f:
            if not line.startswith(prefix):
                continue
            fields = dict(word.split("=", 1) for word in line.split()[1:])
            key = (int(fields.pop("adapters")), fields.pop("kind"))
            runs.setdefault(key, []).append({k: float(v) for k, v in fields.items()})
    return runs


def spread(values):
    middle = statistics.median(values)
    return 0.0 if middle == 0 else (max(values) - min(values)) / middle * 100


def time_text(ns):
    if ns < 0:
        return "-" + time_text(-ns)
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def release_rows(runs):
    """The release executable and its package (bench/release_bench.sh)."""
    rows = []
    for adapters in sorted({adapters for adapters, _ in runs}):
        walls = {kind: [r["wall_us"] for r in runs.get((adapters, kind), [])]
                 for kind in ("release", "package", "ordinary", "pipelines")}
        if not all(walls.values()):
            continue
        middle = {kind: statistics.median(values) for kind, values in walls.items()}
        rows.append((f"package /d, {adapters} adapters (vs bare release executable; target 1.10)",
                     time_text(middle["package"] * 1e3), spread(walls["package"]),
                     time_text(middle["release"] * 1e3), spread(walls["release"]),
                     f"{middle['package'] / middle['release']:.3g}"))
        # CPU of the process and everything it waited for: steadier than wall
        # time on a busy machine.
        cpus = {kind: [r["self_cpu_us"] + r["children_cpu_us"] for r in runs[(adapters, kind)]]
                for kind in ("release", "package")}
        rows.append((f"package /d CPU with children, {adapters} adapters (vs bare release executable)",
                     time_text(statistics.median(cpus["package"]) * 1e3), spread(cpus["package"]),
                     time_text(statistics.median(cpus["release"]) * 1e3), spread(cpus["release"]),
                     f"{statistics.median(cpus['package']) / statistics.median(cpus['release']):.3g}"))
        for kind, label in (("release", "release executable"), ("ordinary", "ordinary build")):
            rows.append((f"whole run of the {label}, {adapters} adapters (vs pipelines alone)",
                         time_text(middle[kind] * 1e3), spread(walls[kind]),
                         time_text(middle["pipelines"] * 1e3), spread(walls["pipelines"]),
                         f"{middle[kind] / middle['pipelines']:.3g}"))
    return rows


def main():
    rows = []  # figure, this program, spread, baseline, spread, ratio
    times = regex_times(sys.argv[1])
    for title, name in REGEX_ROWS:
        ours = times.get(name.format("Fchba"))
        if not ours:
            continue
        for engine, label in (("Pcre2", "PCRE2 interp."), ("Std", "std::regex")):
            theirs = times.get(name.format(engine))
            if not theirs:
                continue
            a, b = statistics.median(ours), statistics.median(theirs)
            rows.append((f"{title} (vs {label})", time_text(a), spread(ours), time_text(b), spread(theirs),
                         f"{a / b:.3g}"))

    runs = machine_runs(sys.argv[2])
    counts = sorted({adapters for adapters, _ in runs})
    wall, cpu = {}, {}
    for adapters in counts:
        run, pipes = runs.get((adapters, "run")), runs.get((adapters, "pipelines"))
        if not run or not pipes:
            continue
        walls = [r["wall_us"] for r in run]
        base = [r["wall_us"] for r in pipes]
        wall[adapters] = statistics.median(walls)
        rows.append((f"whole run, {adapters} adapters (vs pipelines alone)", time_text(wall[adapters] * 1e3),
                     spread(walls), time_text(statistics.median(base) * 1e3), spread(base),
                     f"{wall[adapters] / statistics.median(base):.3g}"))
        shares = [r["self_cpu_us"] / r["wall_us"] * 100 for r in run]
        rows.append((f"own CPU share of the run, {adapters} adapters (target)", f"{statistics.median(shares):.2g} %",
                     spread(shares), "10 %", 0.0, f"{statistics.median(shares) / 10:.2g}"))
        own = [r["self_cpu_us"] for r in run]
        children = [r["children_cpu_us"] for r in run]
        rows.append((f"own CPU, {adapters} adapters (vs its child processes)", time_text(statistics.median(own) * 1e3),
                     spread(own), time_text(statistics.median(children) * 1e3), spread(children),
                     f"{statistics.median(own) / statistics.median(children):.2g}"))
        cpu[adapters] = statistics.median([r["self_cpu_us"] + r["children_cpu_us"] for r in run])
        rss = [r["self_max_rss_kib"] / 1024 for r in run]
        rows.append((f"peak RSS of the process, {adapters} adapters (target)", f"{statistics.median(rss):.3g} MiB",
                     spread(rss), "8 MiB", 0.0, f"{statistics.median(rss) / 8:.2g}"))
    if all(n in wall for n in (1, 8, 64)):
        # Linear growth: each added adapter costs as much from 8 to 64 as
        # from 1 to 8. CPU (own and children) is the steadier measure on a
        # busy machine; wall time is given too.
        for label, figure in (("CPU", cpu), ("wall time", wall)):
            low = (figure[8] - figure[1]) / 7
            high = (figure[64] - figure[8]) / 56
            rows.append((f"run {label} per added adapter, 8->64 (vs 1->8)", time_text(high * 1e3), 0.0,
                         time_text(low * 1e3), 0.0, f"{high / low:.3g}"))

    if len(sys.argv) > 3:
        rows += release_rows(machine_runs(sys.argv[3], "release "))

    header = ("figure", "this program", "spread", "baseline / target", "spread", "ratio")
    widths = [max(len(str(row[i])) if i not in (2, 4) else 7 for row in rows + [header]) for i in range(6)]
    def line(cells):
        texts = [cells[0].ljust(widths[0]), cells[1].rjust(widths[1]), cells[2].rjust(widths[2]),
                 cells[3].rjust(widths[3]), cells[4].rjust(widths[4]), cells[5].rjust(widths[5])]
        return " | ".join(texts)
    print(line(header))
    print("-+-".join("-" * w for w in widths))
    for row in rows:
        print(line((row[0], row[1], f"{row[2]:.0f} %", row[3], f"{row[4]:.0f} %" if row[4] else "", row[5])))


if __name__ == "__main__":
    main()
