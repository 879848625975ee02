#!/usr/bin/python
# -*- coding: utf-8 -*-
# Documentation of the controller-side action fchba.fleet.fleet_report; the
# work is done by plugins/action/fleet_report.py.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: fleet_report
short_description: Write the fleet report of fchba discovery and update runs on the controller
version_added: 1.0.0
description:
  - Reads, for every host named in I(hosts), what the playbooks fchba.fleet.discover and fchba.fleet.update
    registered (C(fchba_discovery), C(fchba_flash), C(fchba_verify), C(fchba_failure), C(fchba_reboot_result))
    and writes C(fleet.json), C(fleet.csv), C(fleet.html) and C(fleet.prom) (metrics in Prometheus's text format,
    for node_exporter's textfile collector) into I(dest) on the controller.
  - Hosts that were unreachable, or that a stopped rollout never reached, are reported with what is known of them.
  - Every call writes the run's own report into C(runs/<UTC time>-<playbook>/) under I(dest), and the fleet view
    (C(fleet.json), C(fleet.csv), C(fleet.html), C(fleet.prom)) into I(dest) itself, merged from the earlier
    C(fleet.json) there, which is read as untrusted input (an entry that is not valid is left out, and noted).
    Hosts of this run get their new state and its time; hosts outside it (C(--limit)), hosts unreachable in it,
    and every host of a check run keep their last known state with its time, marked as kept and why.
  - Each firmware item has its own state (C(current), C(upgrade-due), C(flashed) with its version before and
    after and whether the discovery after the flash confirms it, C(failed), C(not-updated)) beside its host's status.
  - Runs on the controller only; it never connects to a host. Use it with C(run_once).
options:
  dest:
    description: Folder on the controller for the report files; created when missing.
    type: str
    required: true
  hosts:
    description: Inventory names of the hosts to report, in the order of the report.
    type: list
    elements: str
    required: true
  rollout:
    description: The report of a rolling update; hosts a stopped rollout did not reach say where it stopped.
    type: bool
    default: false
  playbook:
    description: Name of the playbook, for the run's folder and the page.
    type: str
    default: run
  started:
    description:
      - When the run started (ISO 8601 with its zone); every report of one run goes into the same run folder.
      - The time of the call when not given.
    type: str
  check:
    description: The run is a check run (nothing was flashed); the fleet view keeps every host's earlier state.
    type: bool
    default: false
  package:
    description: The package on the controller; its name and SHA-256 are shown on the page.
    type: path
author:
  - fchba developers
'''

EXAMPLES = r'''
- name: Write the fleet report
  fchba.fleet.fleet_report:
    dest: ./fchba-report
    hosts: "{{ ansible_play_hosts_all }}"
  run_once: true
'''

RETURN = r'''
paths:
  description: The files written.
  returned: success
  type: list
  elements: str
html:
  description: The page to open, fleet.html.
  returned: success
  type: str
summary:
  description: Number of hosts by status.
  returned: success
  type: dict
statuses:
  description: Each host's status in the report, by inventory name.
  returned: success
  type: dict
messages:
  description: Each host's message in the report, by inventory name.
  returned: success
  type: dict
'''
