"""fleet.prom read by Debian's real prometheus-node-exporter (its textfile
collector pointed at the report folder, listening on a loopback address of
its own and stopped by its process id): no scrape error, the fleet's series
as the report tells them, and host output that stays inside its labels."""

import random
import re
import signal
import subprocess
import sys
import time
import urllib.error
import urllib.request

import pytest

import simfleet
from simfleet import Host, current_adapter, due_adapter
from test_fleet import read_report, run_playbook

sys.path.insert(0, str(simfleet.REPO / "ansible"))
from ansible_collections.fchba.fleet.plugins.plugin_utils import fleet_report  # noqa: E402
from ansible_collections.fchba.fleet.plugins.plugin_utils.fleet_files import write_report  # noqa: E402

EXPORTER = "/usr/bin/prometheus-node-exporter"
SERIES = re.compile(r'([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)')
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)",?')
UNESCAPE = {"\\\\": "\\", '\\"': '"', "\\n": "\n"}


def parse(text):
    """{(name, frozenset of (label, value)): value} of every series scraped."""
    series = {}
    for line in text.split("\n"):  # only a line feed ends a line; \r and U+2028 may be in a label value
        if line.startswith("#") or not line:
            continue
        name, labels, value = SERIES.fullmatch(line).groups()
        pairs = frozenset((label, re.sub(r'\\[\\"n]', lambda m: UNESCAPE[m.group(0)], raw))
                          for label, raw in LABEL.findall(labels or ""))
        series[(name, pairs)] = float(value)
    return series


def value(series, name, **labels):
    return series.get((name, frozenset(labels.items())))


@pytest.fixture(scope="session")
def exporter_installed():
    subprocess.run(["bash", str(simfleet.REPO / "tools" / "install-missing.sh"), "metrics"], check=True,
                   stdout=subprocess.DEVNULL, timeout=600)


@pytest.fixture
def scrape(exporter_installed, tmp_path):
    """scrape(folder) -> the series a node_exporter reading FOLDER's *.prom
    serves; each exporter listens on a 127.0.0.x address of its own and is
    stopped by its process id when the test ends, however it ends."""
    started = []

    def run(folder):
        address = f"127.0.0.{random.randint(2, 254)}"
        port = simfleet.free_port([address])
        log = open(tmp_path / f"exporter{len(started)}.log", "wb")
        exporter = subprocess.Popen(
            [EXPORTER, "--collector.disable-defaults", "--collector.textfile",
             f"--collector.textfile.directory={folder}", f"--web.listen-address={address}:{port}"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        started.append(exporter)
        deadline = time.monotonic() + 20
        while True:
            try:
                with urllib.request.urlopen(f"http://{address}:{port}/metrics", timeout=5) as response:
                    text = response.read().decode()
                break
            except (urllib.error.URLError, ConnectionError):
                if exporter.poll() is not None or time.monotonic() > deadline:
                    raise AssertionError("node_exporter did not serve /metrics:\n" +
                                         (tmp_path / f"exporter{len(started) - 1}.log").read_text())
                time.sleep(0.1)
        with pytest.raises(OSError):  # on its own address only, not on every address
            urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=5)
        return parse(text)

    try:
        yield run
    finally:
        for exporter in started:
            if exporter.poll() is None:
                exporter.send_signal(signal.SIGTERM)
                try:
                    exporter.wait(10)
                except subprocess.TimeoutExpired:
                    exporter.kill()
                    exporter.wait(10)


def item(host, adapter, device_id, product):
    return dict(host=host, adapter=adapter, device_id=device_id, product=product, item="Boot BIOS ROM")


def test_node_exporter_serves_the_fleet_after_a_stopped_rollout(start_fleet, package, scrape):
    hosts = [Host("host-a", [due_adapter(), current_adapter()]),
             Host("host-b", [due_adapter()], engine_exit=7),
             Host("host-c", [due_adapter()]),
             Host("host-empty", []),
             Host("host-down", reachable=False)]
    fleet = start_fleet(hosts)
    code, _ = run_playbook(fleet, "update", package)
    assert code != 0
    generated = read_report(fleet)  # checks the report's time
    assert generated["summary"]["failed"] == 1

    series = scrape(fleet.folder / "fchba-report")
    assert value(series, "node_textfile_scrape_error") == 0
    statuses = {name: status for (metric, labels), number in series.items() if metric == "fchba_host_status"
                and number == 1 for name, status in [(dict(labels)["host"], dict(labels)["status"])]}
    assert statuses == {"host-a": "flashed", "host-b": "failed", "host-c": "upgrade-due",
                        "host-empty": "no-adapters", "host-down": "unreachable"}
    stamps = [number for (metric, _), number in series.items() if metric == "fchba_host_state_timestamp_seconds"]
    assert len(stamps) == 5 and all(abs(stamp - time.time()) < 3600 for stamp in stamps)

    qx2100, qx2200 = ("1077.2532.1077.0167", "QX2100"), ("1077.2A10.1077.0139", "QX2200")
    expected_items = [
        (item("host-a", "1", *qx2100), "2.02", "2.02", "rewrite", "flashed"),
        (item("host-a", "2", *qx2200), "1.90", "1.90", "rewrite", "current"),
        (item("host-b", "1", *qx2100), "2.02", "2.00", "upgrade", "failed"),
        (item("host-c", "1", *qx2100), "2.02", "2.00", "upgrade", "not-updated"),
    ]
    for labels, catalogue, active, action, state in expected_items:
        assert value(series, "fchba_item_info", **labels, catalogue_version=catalogue, active_version=active,
                     action=action) == 1, labels
        assert value(series, "fchba_item_state", **labels, state=state) == 1, labels
        assert sum(value(series, "fchba_item_state", **labels, state=other) for other in
                   fleet_report.ITEM_STATES) == 1, labels
    assert sum(metric == "fchba_item_info" for metric, _ in series) == len(expected_items)


HOSTILE = 'v1\\"} 1\nfchba_host_status{host="forged",status="current"} 1\n# \t\r\u00fc\u2028\\'


def test_node_exporter_reads_hostile_host_output_back_unchanged(tmp_path, scrape):
    devices = [{"device_id": HOSTILE, "product_id": '"', "items": [
        {"type": HOSTILE, "version": "\\", "active_version": "\n", "action": "upgrade"}]}]
    report = fleet_report.fleet([("web1", fleet_report.entry("upgrade-due", 3, HOSTILE, devices))])
    write_report(str(tmp_path / "report"), report)

    series = scrape(tmp_path / "report")
    assert value(series, "node_textfile_scrape_error") == 0
    labels = dict(host="web1", adapter="1", device_id=HOSTILE, product='"', item=HOSTILE)
    assert value(series, "fchba_item_info", **labels, catalogue_version="\\", active_version="\n",
                 action="upgrade") == 1
    assert value(series, "fchba_item_state", **labels, state="upgrade-due") == 1
    assert not any(dict(labels).get("host") == "forged" for _, labels in series)
