#!/usr/bin/env python3
"""Fleet discovery against Ansible's own floor, over 8 and 32 simulated hosts.

    /usr/bin/python3 bench/fleet_bench.py [BUILD]     (default build/; as root)

For each fleet size it stands up that many simulated hosts (each with one
adapter due and one current; see tests/fleet/simfleet.py), then times, with
no shared SSH connection open at the start of each run:
  floor      bench/fleet_floor.yml, one `command: true` per host
  discover   fchba.fleet.discover, the package copied to every host first
  rediscover fchba.fleet.discover again, the package already in place
Each figure is one run's wall time divided by the number of hosts; the
ratio is a discovery's per-host cost over the floor's (target: <= 3).
"""

import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "fleet"))
import simfleet  # noqa: E402

TARGET = 3.0


def timed(fleet, *arguments):
    simfleet.close_shared_connections(fleet.control_dir)
    fleet.control_dir.mkdir(exist_ok=True)
    start = time.monotonic()
    result = fleet.playbook(*arguments)
    elapsed = time.monotonic() - start
    if result.returncode != 0:
        raise SystemExit(f"ansible-playbook {arguments[0]} failed ({result.returncode}):\n"
                         f"{result.stdout}\n{result.stderr}")
    return elapsed


def main():
    subprocess.run(["bash", str(REPO / "tools" / "install-missing.sh"), "fleet"], check=True)
    build = Path(sys.argv[1] if len(sys.argv) > 1 else REPO / "build").resolve()
    folder = build / "fleet-bench"
    folder.mkdir(parents=True, exist_ok=True)
    package = simfleet.build_package(build, folder / "fchba-qlogic.vupak")
    rows = []
    for size in (8, 32):
        hosts = [simfleet.Host(f"host-{n:02d}", [simfleet.due_adapter(), simfleet.current_adapter()])
                 for n in range(1, size + 1)]
        with simfleet.Fleet(folder / f"fleet-{size}", hosts, build) as fleet:
            floor = timed(fleet, REPO / "bench" / "fleet_floor.yml")
            discover = timed(fleet, "fchba.fleet.discover", "-e", f"fchba_package={package}")
            rediscover = timed(fleet, "fchba.fleet.discover", "-e", f"fchba_package={package}")
            forks = fleet.forks
        for name, seconds in (("discover", discover), ("rediscover", rediscover)):
            rows.append((size, name, seconds / size, floor / size))
    print(f"fleet discovery per host against Ansible's floor (forks {forks}, one run each; target <= {TARGET})")
    print(f"{'hosts':>5}  {'run':<10} {'per host':>9} {'floor':>9} {'ratio':>6}")
    for size, name, per_host, floor in rows:
        ratio = per_host / floor
        verdict = "" if ratio <= TARGET else "  over target"
        print(f"{size:>5}  {name:<10} {per_host:8.3f}s {floor:8.3f}s {ratio:6.2f}{verdict}")


if __name__ == "__main__":
    main()
