"""Fixtures of the end-to-end fleet tests: the component package (built once)
and simulated fleets that are always stopped, whatever a test does."""

import os
from pathlib import Path

import pytest

import simfleet


@pytest.fixture(scope="session")
def build_dir():
    folder = Path(os.environ.get("FCHBA_BUILD", simfleet.REPO / "build")).resolve()
    for needed in (folder / "bin" / "fchba-qlogic", folder / "lib" / simfleet.LIBRARY):
        if not needed.exists():
            pytest.fail(f"{needed} is missing: build fchba-qlogic and fake_hba_libqlsdm first")
    return folder


@pytest.fixture(scope="session")
def package(build_dir, tmp_path_factory):
    return simfleet.build_package(build_dir, tmp_path_factory.mktemp("package") / "fchba-qlogic.vupak")


@pytest.fixture
def start_fleet(build_dir, tmp_path):
    """start_fleet(hosts) -> a running Fleet; stopped when the test ends."""
    fleets = []

    def start(hosts):
        fleet = simfleet.Fleet(tmp_path / f"fleet{len(fleets)}", hosts, build_dir)
        fleets.append(fleet)
        return fleet.start()

    yield start
    for fleet in fleets:
        fleet.stop()
