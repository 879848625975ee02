#!/usr/bin/env bash
# Shows fleet operation on four simulated hosts (one current, one due for an
# upgrade, one without adapters, one unreachable):
#
#   bash tools/fleet-demo.sh
#
#   FCHBA_BUILD=DIR bash tools/fleet-demo.sh    (binaries of a tree built already)
#
# Builds the QLogic component and the fake vendor library in build/, packs
# the component, stands the hosts up under build/fleet-demo (one sshd each on
# 127.0.1.N inside its own simulated machine; see tests/fleet/simfleet.py),
# runs the discover playbook, shows the fleet report, runs the update with
# --check (nothing flashed; the fleet view keeps what the discovery found),
# runs the rolling update (it stops at the unreachable host) and shows the
# report after each run. The servers
# are stopped by their process ids when the demo ends, however it ends.
# Needs root (private mount namespaces); installs what it needs when it is
# missing (tools/packages.txt: build, e2e, fleet).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

if [[ $(id -u) -ne 0 ]]; then
  echo "tools/fleet-demo.sh needs root: each simulated host lives in private namespaces" >&2
  exit 1
fi
bash tools/install-missing.sh build e2e fleet
# FCHBA_BUILD=DIR takes fchba-qlogic and the fake library from a tree built
# already (DIR/bin, DIR/lib) and builds nothing.
build=${FCHBA_BUILD:-build}
if [[ -z ${FCHBA_BUILD:-} ]]; then
  echo "== building fchba-qlogic and the fake libqlsdm.so in build/ (a first build takes a few minutes)"
  mkdir -p build
  if ! cmake --preset portable >build/fleet-demo-configure.log 2>&1; then
    cat build/fleet-demo-configure.log >&2
    exit 1
  fi
  if ! cmake --build --preset portable -j "$(nproc)" --target fchba-qlogic fake_hba_libqlsdm >build/fleet-demo-build.log 2>&1; then
    cat build/fleet-demo-build.log >&2
    exit 1
  fi
fi

folder=$repo/build/fleet-demo
fleet() { /usr/bin/python3 tests/fleet/simfleet.py "$@"; }
fleet stop "$folder"  # servers a demo cut short by SIGKILL may have left
# On any exit: the running playbook (if any) and the servers, by process id.
# Playbooks run in the background and are waited for, so that a signal
# reaches these traps at once.
playbook_pid=
stop_all() {
  if [[ -n $playbook_pid ]]; then kill "$playbook_pid" 2>/dev/null || true; fi
  echo "== stopping the simulated hosts"
  fleet stop "$folder"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
echo "== standing up four simulated hosts in $folder"
fleet start "$folder" --build "$build"
/usr/bin/python3 -c 'import sys; sys.path.insert(0, "tests/fleet"); import simfleet
simfleet.build_package(sys.argv[2], sys.argv[1])' "$folder/fchba-qlogic.vupak" "$build"
cat "$folder/inventory.ini"

export LC_ALL=C.UTF-8 PATH=/usr/bin:$PATH ANSIBLE_CONFIG=$folder/ansible.cfg ANSIBLE_HOME=$folder/ansible-home
report=$folder/fchba-report

# show_report: the summary, the run's banners and one line per firmware item, from fleet.json.
show_report() {
  echo "== the fleet report: $report/fleet.html (also fleet.json and fleet.csv)"
  /usr/bin/python3 - "$report" <<'PYTHON'
import json, sys
report = json.load(open(f"{sys.argv[1]}/fleet.json"))
run = report["run"]
print("   " + ", ".join(f"{status}: {count}" for status, count in report["summary"].items()))
if run["check"]:
    print("   check run: nothing was flashed")
if run["stopped_at"]:
    print(f"   rollout stopped at {run['stopped_at']}: {run['not_updated']} hosts not updated")
print(f"   package {run['package']['name']}, SHA-256 {run['package']['sha256']}")
for name, host in report["hosts"].items():
    kept = f" (last known {host['time']}, {host['kept']})" if host.get("kept") else ""
    items = [(device, item) for device in host["devices"] for item in device["items"]]
    if not items:
        print(f"   {name:<13} {host['status']:<12} {host['message']}{kept}")
    for device, item in items:
        state = item["state"]
        if state == "flashed":
            state += f" {item['version_before']} -> {item['version_after'] or '?'}" + (
                ", verified" if item["verified"] else ", not verified")
        print(f"   {name:<13} {host['status']:<12} {device['product_id']:<7} {item['type']:<14}"
              f" catalogue {item['version']:<5} active {item['active_version']:<5} {state}{kept}")
PYTHON
}

# playbook NAME ARGS...: runs fchba.fleet.NAME from the fleet's folder and shows its exit code.
playbook() {
  local name=$1 status=0
  shift
  echo "== ansible-playbook fchba.fleet.$name -e fchba_package=fchba-qlogic.vupak $*"
  (cd "$folder" && exec timeout 600 ansible-playbook "fchba.fleet.$name" -e fchba_package=fchba-qlogic.vupak "$@") &
  playbook_pid=$!
  wait "$playbook_pid" || status=$?
  playbook_pid=
  echo "== exit code $status"
}

playbook discover
show_report
playbook update --check
show_report
playbook update -e fchba_batch=1
show_report
echo "== what the stand-in engine recorded on each host"
for log in "$folder"/hosts/*/var/log/fchba-fleet/engine.runs; do
  [[ -f $log ]] && cat "$log"
done
