"""The fleet cannot be turned against its hosts: the package's folder must be
root's alone, only a package signed by a trusted key runs, one host's
malformed result spoils only its own entry, and a login that becomes root
with sudo goes the same way as root. Real playbooks over SSH against
simulated hosts, an unprivileged user on a host trying to break in."""

import json
import shlex

import simfleet
from signing import make_key_pair
from simfleet import Host, current_adapter, due_adapter
from test_fleet import QX2100_DUE, QX2100_FLASHED, QX2200_CURRENT, read_report, run_playbook, summary

PACKAGE = "/var/lib/fchba/fchba-qlogic.vupak"
NOBODY = "setpriv --reuid=65534 --regid=65534 --clear-groups"
VICTIM = "/etc/victim"
VICTIM_TEXT = "root's own file\n"
# Run as nobody on a host with the folder of the old default layout: swaps
# its own code in for the package, over and over, for at most two minutes.
SWAPPER = r"""
cat > /var/tmp/fchba/payload <<'PAYLOAD'
#!/bin/sh
id > /var/tmp/fchba/ran-as
exit 3
PAYLOAD
chmod 0755 /var/tmp/fchba/payload
end=$(( $(date +%s) + 120 ))
while [ "$(date +%s)" -lt "$end" ]; do
  cp /var/tmp/fchba/payload /var/tmp/fchba/next && mv -f /var/tmp/fchba/next /var/tmp/fchba/fchba-qlogic.vupak
done
"""


def as_nobody(command):
    return f"{NOBODY} sh -c {shlex.quote(command)}"


def listing(fleet, name, folder):
    return fleet.ssh(name, f"ls -lan {folder} | tail -n +2 | awk '{{print $1, $3, $NF}}'").split("\n")


def unsafe_folder_hosts():
    """A good host, then one host per way its folder can be unsafe, with
    what each host's setup runs as root (before the play) and the message
    expected."""
    return [
        (Host("host-good", [current_adapter()]), "", None),
        (Host("host-nobody", [current_adapter()], variables={"fchba_remote_dir": "/var/tmp/fchba"}),
         as_nobody("mkdir /var/tmp/fchba") + "; { " + as_nobody(SWAPPER) + " >/dev/null 2>&1 </dev/null & }",
         "unsafe folder: /var/tmp/fchba is owned by uid 65534"),
        (Host("host-partial-link", [current_adapter()], variables={"fchba_remote_dir": "/var/tmp/fchba"}),
         f"printf %s {shlex.quote(VICTIM_TEXT)} > {VICTIM} && chmod 0600 {VICTIM} && "
         + as_nobody(f"mkdir /var/tmp/fchba && ln -s {VICTIM} /var/tmp/fchba/fchba-qlogic.vupak.partial"),
         "unsafe folder: /var/tmp/fchba is owned by uid 65534"),
        (Host("host-link", [current_adapter()]),
         "mkdir -m 0700 /var/lib/elsewhere && ln -s /var/lib/elsewhere /var/lib/fchba",
         "unsafe folder: /var/lib/fchba is a symbolic link"),
        (Host("host-group", [current_adapter()]),
         "mkdir /var/lib/fchba && chmod 0770 /var/lib/fchba",
         "unsafe folder: /var/lib/fchba is writable by group or others"),
        (Host("host-owner-up", [current_adapter()], variables={"fchba_remote_dir": "/var/lib/outer/fchba"}),
         "mkdir -m 0755 /var/lib/outer && chown 65534:65534 /var/lib/outer && mkdir -m 0700 /var/lib/outer/fchba",
         "unsafe folder: /var/lib/outer is owned by uid 65534"),
    ]


def test_an_unsafe_folder_fails_its_host_touches_nothing_and_runs_nothing(start_fleet, package):
    cases = unsafe_folder_hosts()
    fleet = start_fleet([host for host, _, _ in cases])
    for host, setup, _ in cases:
        if setup:
            fleet.ssh(host.name, setup)
    watched = {"host-partial-link": "/var/tmp/fchba", "host-link": "/var/lib/elsewhere",
               "host-group": "/var/lib/fchba", "host-owner-up": "/var/lib/outer/fchba"}
    before = {name: listing(fleet, name, folder) for name, folder in watched.items()}

    code, _ = run_playbook(fleet, "discover", package)

    assert code == 2, "a host whose folder is unsafe fails the run"
    report = read_report(fleet)
    assert report["hosts"]["host-good"] == {"status": "current", "exit_code": 3, "message": "up to date",
                                            "devices": [QX2200_CURRENT]}
    for host, _, message in cases[1:]:
        assert report["hosts"][host.name] == {"status": "failed", "exit_code": None, "message": message,
                                              "devices": []}, host.name
    # Nothing was written in any unsafe folder, nothing through the link.
    assert {name: listing(fleet, name, folder) for name, folder in watched.items()} == before
    assert fleet.ssh("host-partial-link", f"stat -c '%a %U' {VICTIM}; cat {VICTIM}") == "600 root\n" + VICTIM_TEXT
    # The swap of the old layout no longer reaches root: its code never ran.
    assert fleet.ssh("host-nobody", "stat -c %u /var/tmp/fchba/fchba-qlogic.vupak") == "65534\n", "it swapped"
    assert "ran-as" not in fleet.ssh("host-nobody", "ls /var/tmp/fchba")
    assert {host.name: fleet.engine_runs(host.name) for host, _, _ in cases} == \
        {host.name: [] for host, _, _ in cases}
    assert fleet.ssh("host-good", f"stat -c '%a %U %F' /var/lib/fchba {PACKAGE}") == \
        "700 root directory\n700 root regular file\n"


def test_only_a_package_signed_by_a_trusted_key_is_copied_or_run(start_fleet, build_dir, package, tmp_path):
    fleet = start_fleet([Host("host-current", [current_adapter()]), Host("host-due", [due_adapter()])])
    trusted_private, trusted = make_key_pair(tmp_path, "fleet-signing")
    other_private, _ = make_key_pair(tmp_path, "someone-else")
    keys = ["-e", json.dumps({"fchba_trusted_keys": [str(trusted)]})]

    for signed_with in (other_private, None):
        candidate = simfleet.build_package(build_dir, tmp_path / "fchba-qlogic.vupak", sign_with=signed_with) \
            if signed_with else package
        code, output = run_playbook(fleet, "discover", candidate, *keys)
        assert code == 2
        refusals = [result["msg"] for play in output["plays"] for task in play["tasks"]
                    for result in task["hosts"].values() if result.get("failed")]
        reason = "is not signed by any trusted key (or it is damaged)" if signed_with else "is not signed"
        assert refusals == [f"the package {candidate} {reason} (fchba_trusted_keys: {trusted}); "
                            "nothing was copied or run on any host"], "one message, for the whole fleet"
        for name in fleet.addresses:
            assert fleet.ssh(name, "ls -A /var/lib/fchba /etc/fchba 2>&1 || true").count("No such file") == 2
        assert not (fleet.folder / "fchba-report").exists()

    signed = simfleet.build_package(build_dir, tmp_path / "fchba-qlogic.vupak", sign_with=trusted_private)
    code, output = run_playbook(fleet, "discover", signed, *keys)
    for name in fleet.addresses:
        assert fleet.ssh(name, "stat -c '%a %U %n' /etc/fchba/keys /etc/fchba/keys/*") == \
            "755 root /etc/fchba/keys\n644 root /etc/fchba/keys/fleet-signing.pem\n"
        assert fleet.ssh(name, "cat /etc/fchba/keys/fleet-signing.pem") == trusted.read_text()
    report = read_report(fleet)
    assert code == 0, report
    assert report["hosts"] == {
        "host-current": {"status": "current", "exit_code": 3, "message": "up to date", "devices": [QX2200_CURRENT]},
        "host-due": {"status": "upgrade-due", "exit_code": 3, "message": "upgrade due", "devices": [QX2100_DUE]},
    }


def test_a_malformed_host_result_fails_that_host_and_the_others_are_reported(start_fleet, package):
    # The hostile host answers the module with a result of the wrong shape,
    # as a host whose root is hostile (or a module of another version) could.
    hostile = Host("host-hostile", [current_adapter()],
                   variables={"ansible_python_interpreter": "/etc/fchba-hostile-python"})
    fleet = start_fleet([Host("host-due", [due_adapter(), current_adapter()]), hostile])
    (fleet.machine("host-hostile") / "etc" / "fchba-hostile-python").write_text(
        "#!/bin/sh\ncat >/dev/null\n"
        "echo '{\"changed\": false, \"exit_code\": 3, \"result\": \"nothing-done\", "
        "\"devices\": [{\"device_id\": {\"x\": 1}, \"product_id\": \"P\", \"items\": [\"upgrade\"]}]}'\n")
    (fleet.machine("host-hostile") / "etc" / "fchba-hostile-python").chmod(0o755)

    code, output = run_playbook(fleet, "discover", package)

    assert code == 2, "the malformed host fails the run"
    warnings = [result["msg"] for play in output["plays"] for task in play["tasks"]
                for result in task["hosts"].values() if "not checked for a signature" in str(result.get("msg"))]
    assert warnings == ["WARNING: fchba_trusted_keys is not set, so packages are not checked for a signature: any "
                        "package given with fchba_package runs as root on every host."], "said once"
    report = read_report(fleet)
    assert report["summary"] == summary(upgrade_due=1, failed=1)
    assert report["hosts"]["host-due"] == {"status": "upgrade-due", "exit_code": 3, "message": "upgrade due",
                                           "devices": [QX2100_DUE, QX2200_CURRENT]}
    assert report["hosts"]["host-hostile"] == {
        "status": "failed", "exit_code": None, "devices": [],
        "message": "malformed result: discovery.devices[1].device_id is a dict, not a text"}
    assert (fleet.folder / "fchba-report" / "fleet.html").exists() and (fleet.folder / "fchba-report" / "fleet.csv").exists()


def test_a_login_that_becomes_root_with_sudo_discovers_and_updates_like_root(start_fleet, package):
    fleet = start_fleet([Host("host-op", [due_adapter(), current_adapter()], login="fchba-op")])
    assert fleet.ssh("host-op", "su -s /bin/sh fchba-op -c 'id -un; sudo -n id -un 2>/dev/null'") == "fchba-op\nroot\n"

    code, _ = run_playbook(fleet, "discover", package)
    assert code == 0, report
    assert read_report(fleet)["hosts"]["host-op"]["status"] == "upgrade-due"
    assert fleet.ssh("host-op", f"stat -c '%a %U %F' /var/lib/fchba {PACKAGE}") == \
        "700 root directory\n700 root regular file\n"
    assert fleet.ssh("host-op", "ls -A /var/lib/fchba") == "fchba-qlogic.vupak\n"

    code, _ = run_playbook(fleet, "update", package)
    assert code == 0, report
    assert fleet.engine_runs("host-op") == ["host=host-op args=/s exit=0"]
    assert read_report(fleet)["hosts"]["host-op"] == {
        "status": "flashed", "exit_code": 1, "message": "flashed and verified",
        "devices": [QX2100_FLASHED, QX2200_CURRENT]}

    # The same folder rule: a folder the login itself made is refused.
    fleet.ssh("host-op", "rm -r /var/lib/fchba && su -s /bin/sh fchba-op -c 'mkdir /var/home/fchba-op/fchba'")
    code, _ = run_playbook(fleet, "discover", package, "-e", "fchba_remote_dir=/var/home/fchba-op/fchba")
    assert code == 2
    assert read_report(fleet)["hosts"]["host-op"]["message"] == \
        "unsafe folder: /var/home/fchba-op is owned by uid 1500"
