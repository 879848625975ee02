"""End-to-end tests of how the update's rollout is shaped: batch sizes as
Ansible's `serial` takes them, and the operator's own steps run on each host
right before its flash and right after it."""

import json

import pytest

from simfleet import Host, due_adapter
from test_fleet import engine_runs, read_report, run_playbook, summary


def batches(output):
    """The hosts of each batch of the rollout play, in order (Ansible starts
    the play once per batch)."""
    return [sorted(task["hosts"]) for play in output["plays"] if play["play"]["name"].startswith("Roll the update")
            for task in play["tasks"] if task["task"]["name"] == "Flash the adapters"]


@pytest.mark.parametrize("batch, expected", [
    ("40%", [["host-1", "host-2"], ["host-3", "host-4"], ["host-5"]]),
    # A canary ramp: one host first, then half of the fleet at a time.
    ([1, "50%"], [["host-1"], ["host-2", "host-3"], ["host-4", "host-5"]]),
], ids=["percentage", "list"])
def test_batches_are_shaped_as_serial_shapes_them(start_fleet, package, batch, expected):
    fleet = start_fleet([Host(f"host-{n}", [due_adapter()]) for n in range(1, 6)])
    code, output = run_playbook(fleet, "update", package, "-e", json.dumps({"fchba_batch": batch}))

    assert code == 0
    assert batches(output) == expected
    assert engine_runs(fleet) == {f"host-{n}": [f"host=host-{n} args=/s exit=0"] for n in range(1, 6)}
    assert read_report(fleet)["summary"] == summary(flashed=5)


STEPS = """\
- name: Note the step in the engine's record
  ansible.builtin.shell: mkdir -p /var/log/fchba-fleet && echo {step} >> /var/log/fchba-fleet/engine.runs
  changed_when: true
- name: Take the host out of service
  ansible.builtin.fail:
    msg: "{{{{ inventory_hostname }}}} still carries traffic"
  when: inventory_hostname in {failing}
"""


def test_a_failing_step_before_the_flash_fails_its_host_and_stops_the_rollout(start_fleet, package):
    fleet = start_fleet([Host(f"host-{name}", [due_adapter()]) for name in "abc"])
    (fleet.folder / "pre.yml").write_text(STEPS.format(step="pre-flash", failing=["host-b"]))
    (fleet.folder / "post.yml").write_text(STEPS.format(step="post-flash", failing=[]))
    code, _ = run_playbook(fleet, "update", package, "-e", "fchba_pre_flash_tasks=pre.yml",
                           "-e", "fchba_post_flash_tasks=post.yml")

    assert code != 0
    # Each step in its place around the flash; nothing flashed on host-b,
    # host-c never reached.
    assert engine_runs(fleet) == {"host-a": ["pre-flash", "host=host-a args=/s exit=0", "post-flash"],
                                  "host-b": ["pre-flash"],
                                  "host-c": []}
    assert [fleet.adapter_roms(f"host-{name}")["qlogic-qx2100-05"] for name in "abc"] == \
        ["v.2.02 (x86)", "v.2.00 (x86)", "v.2.00 (x86)"]
    report = read_report(fleet)
    assert report["summary"] == summary(flashed=1, failed=1, upgrade_due=1)
    failed = report["hosts"]["host-b"]
    assert failed["status"] == "failed"
    assert failed["message"] == ("a step before the flash failed, nothing was flashed: "
                                 "Take the host out of service: host-b still carries traffic")
    assert failed["devices"][0]["items"][0]["action"] == "upgrade"
    assert "not updated: the rollout stopped at host-b" in report["hosts"]["host-c"]["message"]


def test_a_failing_step_after_the_flash_fails_its_host_and_stops_the_rollout(start_fleet, package):
    fleet = start_fleet([Host(f"host-{name}", [due_adapter()]) for name in "ab"])
    (fleet.folder / "post.yml").write_text(STEPS.format(step="post-flash", failing=["host-a"]))
    code, _ = run_playbook(fleet, "update", package, "-e", "fchba_post_flash_tasks=post.yml")

    assert code != 0
    assert engine_runs(fleet) == {"host-a": ["host=host-a args=/s exit=0", "post-flash"], "host-b": []}
    failed = read_report(fleet)["hosts"]["host-a"]
    assert failed["status"] == "failed"
    assert failed["message"] == ("flashed and verified; then: a step after the flash failed: "
                                 "Take the host out of service: host-a still carries traffic")
