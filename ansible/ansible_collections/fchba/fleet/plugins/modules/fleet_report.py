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
