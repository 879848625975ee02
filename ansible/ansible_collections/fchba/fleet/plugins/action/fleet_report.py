# -*- coding: utf-8 -*-
# Action plugin fchba.fleet.fleet_report: runs on the controller only. It reads
# what the playbooks registered for every host of the play (also hosts that
# were unreachable or never reached by a stopped rollout) and writes the fleet
# report files.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import datetime
import os

from ansible.errors import AnsibleActionFail
from ansible.module_utils.common.arg_spec import ArgumentSpecValidator
from ansible.plugins.action import ActionBase
from ansible_collections.fchba.fleet.plugins.plugin_utils import fleet_report, fleet_view, package_trust
from ansible_collections.fchba.fleet.plugins.plugin_utils.fleet_files import write_report

ARGUMENT_SPEC = dict(
    dest=dict(type='str', required=True),
    hosts=dict(type='list', elements='str', required=True),
    rollout=dict(type='bool', default=False),
    playbook=dict(type='str', default='run'),
    started=dict(type='str'),
    check=dict(type='bool', default=False),
    package=dict(type='path'),
)

# Host variables the playbooks register, in the order host_entry takes them.
RESULT_VARIABLES = ('fchba_discovery', 'fchba_flash', 'fchba_verify', 'fchba_failure', 'fchba_reboot_result')


def report_entries(hosts, hostvars, rollout):
    """(name, entry) for every host, in the given order, and the host(s) the rollout stopped at."""
    # Only these variables are read (and so templated): a host variable of the
    # inventory that does not template cannot stop the report.
    variables = {}
    for name in hosts:
        host = hostvars.get(name) or {}
        variables[name] = dict((variable, host.get(variable)) for variable in RESULT_VARIABLES)
    stopped_at = None
    if rollout:
        failed = [name for name in hosts if variables[name].get('fchba_failure')]
        stopped_at = ', '.join(failed) if failed else None
    entries = []
    for name in hosts:
        results = [variables[name].get(variable) for variable in RESULT_VARIABLES]
        entries.append((name, fleet_report.host_entry(*results, stopped_at=stopped_at)))
    return entries, stopped_at


def run_started(text):
    """The run's start (one time for every report a run writes), or now."""
    try:
        moment = datetime.datetime.fromisoformat(text or '')
    except ValueError:
        moment = None
    if moment is None or moment.tzinfo is None:
        moment = datetime.datetime.now(datetime.timezone.utc)
    return moment.astimezone(datetime.timezone.utc).replace(microsecond=0)


def write_reports(directory, args, entries, stopped_at, generated=None):
    """Writes the run's own report into runs/<UTC time>-<playbook>/ and the
    fleet view merged from the earlier fleet.json; returns (view, paths)."""
    generated = generated or datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    started = run_started(args.get('started'))
    package = args.get('package')
    checksum = package_trust.sha256_of(package) if package and os.path.isfile(package) else ''
    run = fleet_view.run_facts(started, args['playbook'], args['check'], os.path.basename(package or ''), checksum,
                               stopped_at, entries)
    stamped = [(name, dict(host, time=generated.isoformat())) for name, host in entries]
    own = fleet_report.fleet(stamped, generated)
    own['run'] = run
    paths = write_report(os.path.join(directory, 'runs', fleet_view.run_folder_name(started, args['playbook'])), own)
    previous, problems = fleet_view.read_view(os.path.join(directory, 'fleet.json'))
    view = fleet_report.fleet(fleet_view.merge(previous, entries, generated.isoformat(), args['check']), generated)
    view['run'] = run
    view['notes'] = problems
    return view, paths + write_report(directory, view)


class ActionModule(ActionBase):

    TRANSFERS_FILES = False
    _requires_connection = False

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        validation = ArgumentSpecValidator(ARGUMENT_SPEC).validate(self._task.args)
        if validation.error_messages:
            raise AnsibleActionFail('fleet_report: %s' % '; '.join(validation.error_messages))
        args = validation.validated_parameters
        hostvars = (task_vars or {}).get('hostvars', {})
        entries, stopped_at = report_entries(args['hosts'], hostvars, args['rollout'])
        directory = os.path.abspath(os.path.expanduser(args['dest']))
        try:
            report, paths = write_reports(directory, args, entries, stopped_at)
        except (IOError, OSError) as error:
            raise AnsibleActionFail('the fleet report could not be written to %s: %s' % (directory, error))
        result.update(changed=False, paths=paths, html=os.path.join(directory, 'fleet.html'), summary=report['summary'],
                      statuses=dict((name, host['status']) for name, host in entries),
                      messages=dict((name, host['message']) for name, host in entries),
                      msg='fleet report: %s' % ', '.join(
                          '%d %s' % (count, status) for status, count in report['summary'].items() if count))
        return result
