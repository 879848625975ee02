"""End-to-end tests of the fchba.fleet playbooks against simulated fleets:
real ansible-playbook, real SSH to one sshd per host, the real component
(in its package) on each host's simulated machine, and a stand-in engine
that flashes the fake adapters."""

import datetime
import json

from simfleet import Host, current_adapter, due_adapter, four_hosts

BOOT = "Boot BIOS ROM"


def device(device_id, product, version, active, action, state, **flashed):
    return {"device_id": device_id, "product_id": product,
            "items": [dict({"type": BOOT, "version": version, "active_version": active, "action": action,
                            "state": state}, **flashed)]}


QX2100_DUE = device("1077.2532.1077.0167", "QX2100", "2.02", "2.00", "upgrade", "upgrade-due")
QX2100_FLASHED = device("1077.2532.1077.0167", "QX2100", "2.02", "2.02", "rewrite", "flashed",
                        version_before="2.00", version_after="2.02", verified=True)
QX2100_CURRENT = device("1077.2532.1077.0167", "QX2100", "2.02", "2.02", "rewrite", "current")
QX2200_CURRENT = device("1077.2A10.1077.0139", "QX2200", "1.90", "1.90", "rewrite", "current")
# The adapters' identity, from each host's run record (tests/fleet/test_fleet_view.py).
IDENTITY = ("serial_number", "node_wwn", "port_wwns", "pci_address")
STATUSES = ("current", "upgrade-due", "flashed", "failed", "unreachable", "no-adapters")


def summary(**counts):
    return {status: counts.get(status.replace("-", "_"), 0) for status in STATUSES}


def recent(text):
    """An ISO 8601 time with a zone within the last hour."""
    age = datetime.datetime.now(datetime.timezone.utc) - datetime.datetime.fromisoformat(text)
    return datetime.timedelta(0) <= age < datetime.timedelta(hours=1)


def read_view(fleet):
    """fleet.json of the default report folder, whole."""
    return json.loads((fleet.folder / "fchba-report" / "fleet.json").read_text())


def read_report(fleet):
    """fleet.json of the default report folder with what changes from run to
    run checked and stripped: its generated time and every host's time (ISO
    8601, with a zone, within the last hour), the run's facts and notes, and
    the adapters' identity (which tests/fleet/test_fleet_view.py checks)."""
    report = read_view(fleet)
    generated = report.pop("generated")
    assert recent(generated), generated
    report.pop("run")
    assert report.pop("notes") == []
    for host in report["hosts"].values():
        assert recent(host.pop("time")), host
        for adapter in host["devices"]:
            for field in IDENTITY:
                adapter.pop(field)
    return report


def run_playbook(fleet, name, package, *options):
    """Runs fchba.fleet.NAME with the tests' own JSON output; returns the exit
    code and the parsed output (per-task results and per-host stats)."""
    result = fleet.playbook(f"fchba.fleet.{name}", "-e", f"fchba_package={package}", *options,
                            callback="fleet_results")
    try:
        output = json.loads(result.stdout)
    except json.JSONDecodeError:
        raise AssertionError(f"ansible-playbook {name} gave no json (exit {result.returncode}):\n"
                             f"{result.stdout}\n{result.stderr}")
    return result.returncode, output


def module_results(output, mode):
    """host -> result of every fchba.fleet.component task run in MODE."""
    results = {}
    for play in output["plays"]:
        for task in play["tasks"]:
            for host, result in task["hosts"].items():
                if result.get("invocation", {}).get("module_args", {}).get("mode") == mode:
                    results.setdefault(host, []).append(result)
    return results


def changed_hosts(output):
    return sorted(host for host, stats in output["stats"].items() if stats["changed"])


def engine_runs(fleet):
    return {host.name: fleet.engine_runs(host.name) for host in fleet.hosts}


def test_discover_reports_every_host_of_the_fleet(start_fleet, package):
    fleet = start_fleet(four_hosts())
    code, output = run_playbook(fleet, "discover", package)

    assert code == 2, "an unreachable host fails the run"
    report = read_report(fleet)
    refused = (f"unreachable: Failed to connect to the host via ssh: ssh: connect to host "
               f"{fleet.addresses['host-down']} port {fleet.port}: Connection refused")
    assert report == {
        "summary": summary(current=1, upgrade_due=1, unreachable=1, no_adapters=1),
        "hosts": {
            "host-current": {"status": "current", "exit_code": 3, "message": "up to date",
                             "devices": [QX2200_CURRENT]},
            "host-due": {"status": "upgrade-due", "exit_code": 3, "message": "upgrade due",
                         "devices": [QX2100_DUE, QX2200_CURRENT]},
            "host-empty": {"status": "no-adapters", "exit_code": 7, "message": "no supported adapters found",
                           "devices": []},
            "host-down": {"status": "unreachable", "exit_code": None, "message": refused, "devices": []},
        },
    }
    assert list(report["hosts"]) == ["host-current", "host-due", "host-empty", "host-down"]
    assert engine_runs(fleet) == {"host-current": [], "host-due": [], "host-empty": [], "host-down": []}


def test_update_stops_at_the_first_failed_host(start_fleet, package):
    # Batches of one in inventory order: two hosts flash, the third's engine
    # fails, the fourth must never be touched.
    hosts = [Host("host-a", [due_adapter()]),
             Host("host-b", [due_adapter(), current_adapter()]),
             Host("host-c", [due_adapter()], engine_exit=7),
             Host("host-d", [due_adapter()])]
    fleet = start_fleet(hosts)
    code, output = run_playbook(fleet, "update", package, "-e", "fchba_batch=1")

    assert code != 0
    assert engine_runs(fleet) == {"host-a": ["host=host-a args=/s exit=0"],
                                  "host-b": ["host=host-b args=/s exit=0"],
                                  "host-c": ["host=host-c args=/s exit=7"],
                                  "host-d": []}
    assert [fleet.adapter_roms(host.name)["qlogic-qx2100-05"] for host in hosts] == \
        ["v.2.02 (x86)", "v.2.02 (x86)", "v.2.00 (x86)", "v.2.00 (x86)"]
    updates = module_results(output, "update")
    assert sorted(updates) == ["host-a", "host-b", "host-c"]
    discoveries = {host: len(results) for host, results in module_results(output, "discover").items()}
    assert discoveries == {"host-a": 2, "host-b": 2, "host-c": 1, "host-d": 1}, "flashed hosts are discovered again"
    assert updates["host-c"][0]["failed"] and updates["host-c"][0]["result"] == "failed"
    assert updates["host-c"][0]["exit_code"] == 7

    report = read_report(fleet)
    assert report["summary"] == summary(flashed=2, failed=1, upgrade_due=1)
    assert report["hosts"]["host-a"] == {"status": "flashed", "exit_code": 1, "message": "flashed and verified",
                                         "devices": [QX2100_FLASHED]}
    assert report["hosts"]["host-b"] == {"status": "flashed", "exit_code": 1, "message": "flashed and verified",
                                         "devices": [QX2100_FLASHED, QX2200_CURRENT]}
    failed = report["hosts"]["host-c"]
    assert (failed["status"], failed["exit_code"], failed["devices"]) == (
        "failed", 7, [device("1077.2532.1077.0167", "QX2100", "2.02", "2.00", "upgrade", "failed")])
    assert report["hosts"]["host-d"]["status"] == "upgrade-due"
    assert report["hosts"]["host-d"]["message"].startswith("upgrade due; not updated: the rollout stopped at host-c")
    # Each item's own state: the failed host's due item failed, the later host's not updated.
    assert [item["state"] for host in ("host-c", "host-d") for item in report["hosts"][host]["devices"][0]["items"]] \
        == ["failed", "not-updated"]
    run = read_view(fleet)["run"]
    assert (run["playbook"], run["check"], run["stopped_at"], run["not_updated"]) == ("update", False, "host-c", 1)
    page = (fleet.folder / "fchba-report" / "fleet.html").read_text()
    assert "rollout stopped at host-c: 1 host not updated" in page and "check run" not in page


def test_check_mode_flashes_nothing_and_reports_what_would_change(start_fleet, package):
    fleet = start_fleet(four_hosts())
    run_playbook(fleet, "discover", package)  # the package is in place: only an update can change a host
    code, output = run_playbook(fleet, "update", package, "--check")

    assert code != 0, "the unreachable host stops the rollout"
    assert changed_hosts(output) == ["host-due"]
    would = {host: [r["changed"] for r in results] for host, results in module_results(output, "update").items()}
    assert would == {"host-due": [True]}
    assert engine_runs(fleet) == {"host-current": [], "host-due": [], "host-empty": [], "host-down": []}
    assert fleet.adapter_roms("host-due")["qlogic-qx2100-05"] == "v.2.00 (x86)"
    assert read_report(fleet)["hosts"]["host-due"]["status"] == "upgrade-due"


def test_a_second_update_changes_nothing(start_fleet, package):
    fleet = start_fleet(four_hosts()[:3])
    first_code, first = run_playbook(fleet, "update", package)
    assert first_code == 0
    assert "host-due" in changed_hosts(first)
    assert read_report(fleet)["summary"] == summary(current=1, flashed=1, no_adapters=1)

    code, output = run_playbook(fleet, "update", package)
    assert code == 0
    assert changed_hosts(output) == []
    assert engine_runs(fleet) == {"host-current": [], "host-due": ["host=host-due args=/s exit=0"],
                                  "host-empty": []}
    report = read_report(fleet)
    assert report["summary"] == summary(current=2, no_adapters=1)
    assert report["hosts"]["host-due"]["devices"] == [QX2100_CURRENT, QX2200_CURRENT]


def test_a_host_whose_key_is_not_the_pinned_one_is_not_trusted(start_fleet, package):
    # The fleet's known_hosts pins each host's own key: give host-due the
    # key of host-current and Ansible must refuse to talk to it.
    fleet = start_fleet(four_hosts()[:2])
    pinned = (fleet.folder / "known_hosts").read_text().splitlines()
    current_key = pinned[0].split(" ", 1)[1]
    pinned[1] = pinned[1].split(" ", 1)[0] + " " + current_key
    (fleet.folder / "known_hosts").write_text("\n".join(pinned) + "\n")

    code, _ = run_playbook(fleet, "discover", package)
    assert code == 2
    report = read_report(fleet)
    assert report["hosts"]["host-current"]["status"] == "current"
    assert report["hosts"]["host-due"]["status"] == "unreachable"
    assert "Host key verification failed" in report["hosts"]["host-due"]["message"]
