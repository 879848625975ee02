"""End-to-end tests of the fleet view that remembers: every run writes its
own folder under fchba-report/runs/, and fleet.{json,csv,html,prom} keep
what is known of hosts outside the run (--limit, a check run) with its time."""

import csv
import datetime
import hashlib
import json

from simfleet import Host, current_adapter, due_adapter
from test_fleet import IDENTITY, engine_runs, read_view, recent, run_playbook


def runs(fleet):
    """The run folders, oldest first, each with its own fleet.json."""
    folder = fleet.folder / "fchba-report" / "runs"
    return [(run.name, json.loads((run / "fleet.json").read_text())) for run in sorted(folder.iterdir())]


def states(host):
    return [(item["type"], item["state"], item.get("version_before"), item.get("version_after"))
            for device in host["devices"] for item in device["items"]]


def host_records(fleet, name):
    """The run records the host's component appended."""
    history = fleet.machine(name) / "var" / "zrk" / "history.jsonl"
    return [json.loads(line) for line in history.read_text().splitlines()]


def test_a_check_run_after_an_update_keeps_the_view_and_says_so(start_fleet, package):
    fleet = start_fleet([Host("host-two", [due_adapter(), current_adapter()]), Host("host-one", [current_adapter()])])
    code, _ = run_playbook(fleet, "update", package)
    assert code == 0
    updated = read_view(fleet)
    two = updated["hosts"]["host-two"]
    assert two["status"] == "flashed"
    assert states(two) == [("Boot BIOS ROM", "flashed", "2.00", "2.02"), ("Boot BIOS ROM", "current", None, None)]

    # Identity: from the run record the host's component appended after its
    # last discovery, each adapter as the simulated host made it.
    records = [record for record in host_records(fleet, "host-two") if record["mode"] == "discover"]
    assert [dict((field, adapter[field]) for field in IDENTITY) for adapter in records[-1]["adapters"]] == [
        {"serial_number": f"HOST-TWO-0{n}", "node_wwn": f"20:00:00:33:44:00:00:0{n}",
         "port_wwns": [f"21:00:00:33:44:00:00:0{n}"], "pci_address": f"0000:0{bus}:00.0"}
        for n, bus in ((1, 5), (2, 7))]
    assert [dict((field, device[field]) for field in IDENTITY) for device in two["devices"]] == \
        [dict((field, adapter[field]) for field in IDENTITY) for adapter in records[-1]["adapters"]]

    code, _ = run_playbook(fleet, "update", package, "--check")
    assert code == 0
    assert engine_runs(fleet) == {"host-two": ["host=host-two args=/s exit=0"], "host-one": []}
    view = read_view(fleet)
    assert view["hosts"]["host-two"] == dict(two, kept="this run was a check run"), "the real state is kept"
    assert view["hosts"]["host-two"]["time"] == two["time"]
    assert view["run"]["check"] is True and view["summary"]["flashed"] == 1
    digest = hashlib.sha256(package.read_bytes()).hexdigest()
    assert view["run"]["package"] == {"name": package.name, "sha256": digest}
    page = (fleet.folder / "fchba-report" / "fleet.html").read_text()
    assert "check run: nothing was flashed" in page and digest in page

    # The check run's own folder tells what it saw: nothing due any more.
    (first_name, first), (check_name, check) = runs(fleet)
    assert first_name.endswith("-update") and check_name.endswith("-update") and first_name < check_name
    assert first["hosts"]["host-two"]["status"] == "flashed" and first["run"]["check"] is False
    assert [host["status"] for host in check["hosts"].values()] == ["current", "current"]


def test_a_limited_run_keeps_the_other_hosts_with_their_time(start_fleet, package):
    fleet = start_fleet([Host(f"host-{name}", [due_adapter()]) for name in "abc"])
    assert run_playbook(fleet, "discover", package)[0] == 0
    before = read_view(fleet)
    code, _ = run_playbook(fleet, "update", package, "--limit", "host-b")
    assert code == 0

    view = read_view(fleet)
    assert list(view["hosts"]) == ["host-a", "host-b", "host-c"]
    for name in ("host-a", "host-c"):
        assert view["hosts"][name] == dict(before["hosts"][name], kept="not in this run")
    flashed = view["hosts"]["host-b"]
    assert flashed["status"] == "flashed" and "kept" not in flashed
    assert recent(flashed["time"]) and flashed["time"] > before["hosts"]["host-a"]["time"]
    assert view["summary"]["upgrade-due"] == 2 and view["summary"]["flashed"] == 1
    assert engine_runs(fleet) == {"host-a": [], "host-b": ["host=host-b args=/s exit=0"], "host-c": []}

    rows = list(csv.DictReader((fleet.folder / "fchba-report" / "fleet.csv").open()))
    assert [(row["host"], row["state"], row["kept"], row["message"]) for row in rows] == [
        ("host-a", "upgrade-due", "not in this run", ""), ("host-b", "flashed", "", ""),
        ("host-c", "upgrade-due", "not in this run", "")]
    page = (fleet.folder / "fchba-report" / "fleet.html").read_text()
    assert page.count("last known %s (not in this run)" % before["hosts"]["host-a"]["time"]) == 2
    prom = (fleet.folder / "fchba-report" / "fleet.prom").read_text()
    stamp = int(datetime.datetime.fromisoformat(before["hosts"]["host-a"]["time"]).timestamp())
    assert 'fchba_host_state_timestamp_seconds{host="host-a"} %d' % stamp in prom

    # The limited run's own folder holds only its host.
    assert [list(report["hosts"]) for _, report in runs(fleet)] == [["host-a", "host-b", "host-c"], ["host-b"]]
