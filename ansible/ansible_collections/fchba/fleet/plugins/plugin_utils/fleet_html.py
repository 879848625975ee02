# -*- coding: utf-8 -*-
# fleet.html: one self-contained page (no external asset) with the count of
# hosts by status on top and a table of every firmware item, filterable by
# status through the URL fragment (#status=failed) without any server.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from html import escape

from ansible_collections.fchba.fleet.plugins.plugin_utils.fleet_report import STATUSES, item_rows, item_state

LABELS = {'current': 'current', 'upgrade-due': 'upgrade due', 'flashed': 'flashed', 'failed': 'failed',
          'unreachable': 'unreachable', 'no-adapters': 'no adapters'}

ITEM_LABELS = {'current': 'current', 'upgrade-due': 'upgrade due', 'flashed': 'flashed', 'failed': 'failed',
               'not-updated': 'not updated'}

# The catalogue's actions as an operator reads them: "rewrite" means that
# the adapter already carries the catalogue's version (fleet.json keeps the raw action).
ACTION_LABELS = {'upgrade': 'upgrade', 'rewrite': 'current', 'downgrade': 'newer than the catalogue',
                 'unknown': 'unknown'}

STYLE = '''
body { font: 14px/1.4 system-ui, sans-serif; margin: 1em; color: #1d2327; background: #f6f7f7; }
h1 { font-size: 1.4em; margin: 0 0 .2em; }
.generated { color: #50575e; margin: 0 0 1em; }
.counts { display: flex; flex-wrap: wrap; gap: .6em; margin-bottom: 1.2em; }
.count { display: block; min-width: 7.5em; padding: .5em .8em; border-radius: 6px; background: #fff;
  border: 2px solid #dcdcde; color: inherit; text-decoration: none; }
.count .number { display: block; font-size: 1.8em; font-weight: 600; }
.count.active { border-color: #1d2327; box-shadow: 0 0 0 1px #1d2327; }
.count.zero { opacity: .55; }
.status-failed .number, .status-unreachable .number { color: #b32d2e; }
.status-upgrade-due .number { color: #996800; }
.status-flashed .number { color: #00702a; }
table { border-collapse: collapse; width: 100%; background: #fff; font-size: .95em; }
th, td { text-align: left; padding: .35em .45em; border-bottom: 1px solid #dcdcde; vertical-align: top; }
th { background: #1d2327; color: #fff; font-weight: 600; }
td.message { color: #50575e; min-width: 8em; overflow-wrap: anywhere; }
td.host { white-space: nowrap; }
td.host .kept { display: block; white-space: normal; font-weight: 400; font-size: .85em; color: #996800; }
td.identity { font-size: .8em; min-width: 7em; }
td.identity span { white-space: nowrap; }
.banners { margin: 0 0 1em; padding: 0; list-style: none; }
.banner { padding: .5em .8em; margin-bottom: .4em; border-radius: 6px; border-left: 6px solid #72aee6; background: #fff; }
.banner.warning { border-left-color: #dba617; background: #fcf9e8; }
.banner.check { border-left-color: #2271b1; background: #f0f6fc; font-weight: 600; }
.banner code { overflow-wrap: anywhere; }
.state { display: inline-block; white-space: nowrap; padding: 0 .5em; border-radius: 1em; font-size: .9em; background: #dcdcde; }
.state-flashed { background: #00a32a; color: #fff; }
.state-failed { background: #b32d2e; color: #fff; }
.state-upgrade-due { background: #f0c33c; }
.state-not-updated { background: #f5e6ab; border: 1px dashed #996800; }
td.adapter { min-width: 7em; max-width: 12em; overflow-wrap: anywhere; }
td.item { min-width: 5em; }
td.adapter .key { white-space: nowrap; }
.versions { display: block; font-size: .85em; color: #50575e; }
.badge { display: inline-block; white-space: nowrap; padding: 0 .5em; border-radius: 1em; font-size: .9em; background: #dcdcde; }
tr.status-failed td, tr.status-unreachable td { background: #fcf0f1; }
tr.status-failed .badge, tr.status-unreachable .badge { background: #b32d2e; color: #fff; }
tr.status-upgrade-due .badge { background: #f0c33c; }
tr.status-flashed .badge { background: #00a32a; color: #fff; }
tr.status-no-adapters .badge { background: #dba617; color: #1d2327; }
.status-no-adapters .number { color: #996800; }
tr.kept td { color: #50575e; }
tr.due td.action { font-weight: 700; color: #996800; }
tr.due td.action::before { content: "\\25B2 "; }
#empty { color: #50575e; }
'''

SCRIPT = '''
(function () {
  var rows = Array.prototype.slice.call(document.querySelectorAll('tr.row'));
  var links = Array.prototype.slice.call(document.querySelectorAll('a.count'));
  function apply() {
    var match = /^#status=([a-z-]+)$/.exec(window.location.hash);
    var wanted = match ? match[1] : 'all';
    var shown = 0;
    rows.forEach(function (row) {
      row.hidden = wanted !== 'all' && row.getAttribute('data-status') !== wanted;
      if (!row.hidden) { shown += 1; }
    });
    links.forEach(function (link) {
      var active = link.getAttribute('data-filter') === wanted;
      link.classList.toggle('active', active);
      if (active) { link.setAttribute('aria-current', 'true'); } else { link.removeAttribute('aria-current'); }
    });
    document.getElementById('empty').hidden = shown > 0;
    document.body.setAttribute('data-filter', wanted);
  }
  window.addEventListener('hashchange', apply);
  apply();
})();
'''


def _cell(value, css=None):
    text = escape('' if value is None else str(value), quote=True)
    if css:
        return '<td class="%s">%s</td>' % (css, text)
    return '<td>%s</td>' % text


def _count_link(status, label, number):
    classes = 'count status-%s%s' % (status, ' zero' if number == 0 else '')
    return ('<a class="%s" href="#status=%s" data-filter="%s" data-count-status="%s">'
            '<span class="number">%d</span>%s</a>' % (classes, status, status, status, number, escape(label)))


def _host_cell(name, host):
    kept = ''
    if host.get('kept'):
        kept = '<span class="kept">last known %s (%s)</span>' % (
            escape(str(host.get('time', ''))), escape(str(host['kept'])))
    return '<td class="host">%s%s</td>' % (escape(name), kept)


def _adapter(device):
    # The key on one line: broken in the middle it reads as two numbers.
    parts = [('key', device.get('device_id')), ('product', device.get('product_id'))]
    return '<td class="adapter">%s</td>' % ' '.join(
        '<span class="%s">%s</span>' % (css, escape(str(value))) for css, value in parts if value)


def _identity_value(label, value):
    text = escape(str(value))
    groups = text.split(':')
    if label == 'WWN' and len(groups) == 8:
        # A narrow window may break a WWN between its two halves, never elsewhere.
        text = ':'.join(groups[:4]) + ':<wbr>' + ':'.join(groups[4:])
    return text


def _identity(device):
    wwns = [('WWN', wwn) for wwn in device.get('port_wwns') or []] or [('WWN', device.get('node_wwn'))]
    parts = [('S/N', device.get('serial_number'))] + wwns + [('PCI', device.get('pci_address'))]
    # One line per fact (each port's WWN on its own), not broken inside an
    # address.
    return '<td class="identity">%s</td>' % '<br>'.join(
        '<span>%s %s</span>' % (label, _identity_value(label, value)) for label, value in parts if value)


def _state_cell(host, item):
    if not item:
        return '<td class="item-state"></td>'
    state = item_state(host, item)
    versions = ''
    if state == 'flashed':
        versions = '<span class="versions">%s \u2192 %s, %s</span>' % (
            escape(str(item.get('version_before') or '?')), escape(str(item.get('version_after') or '?')),
            'verified' if item.get('verified') else 'not verified')
    return '<td class="item-state" data-state="%s"><span class="state state-%s">%s</span>%s</td>' % (
        escape(state), escape(state), escape(ITEM_LABELS.get(state, state)), versions)


def _row(name, host, device, item):
    status = host['status'] if host['status'] in STATUSES else 'failed'
    classes = ['row', 'status-' + status]
    if item.get('action') == 'upgrade':
        classes.append('due')
    if host.get('kept'):
        classes.append('kept')
    action = item.get('action')
    return ''.join([
        '<tr class="%s" data-status="%s">' % (' '.join(classes), status),
        _host_cell(name, host),
        '<td class="status"><span class="badge">%s</span></td>' % escape(LABELS[status]),
        _adapter(device), _identity(device), _cell(item.get('type'), 'item'),
        _cell(item.get('version'), 'catalogue'), _cell(item.get('active_version'), 'active'),
        _cell(ACTION_LABELS.get(action, action), 'action'), _state_cell(host, item),
        _cell(host.get('message'), 'message'),
        '</tr>'])


# Notes shown on the page; fleet.json keeps them all (a view written by an
# older version of the collection may leave out every host it held).
MAX_NOTES = 5


def _banners(report):
    """The run's banners: check run, a stopped rollout, the package, notes."""
    run = report.get('run') or {}
    banners = []
    if run.get('check'):
        banners.append(('check', 'check run: nothing was flashed'))
    if run.get('stopped_at'):
        banners.append(('warning', 'rollout stopped at %s: %d host%s not updated' % (
            run['stopped_at'], run.get('not_updated', 0), '' if run.get('not_updated') == 1 else 's')))
    package = run.get('package') or {}
    if package.get('name'):
        banners.append(('package', 'package %s, SHA-256 %s' % (package['name'], package.get('sha256') or 'unknown')))
    notes = report.get('notes') or []
    for note in notes[:MAX_NOTES]:
        banners.append(('warning', note))
    if len(notes) > MAX_NOTES:
        banners.append(('warning', 'and %d more: see "notes" in fleet.json' % (len(notes) - MAX_NOTES)))
    if run.get('started'):
        banners.append(('run', 'last run: %s, started %s' % (run.get('playbook', ''), run['started'])))
    return '<ul class="banners">%s</ul>' % ''.join(
        '<li class="banner %s" data-banner="%s">%s</li>' % (kind, kind, escape(str(text))) for kind, text in banners)


def to_html(report):
    summary = report['summary']
    total = len(report['hosts'])
    counts = [_count_link('all', 'all hosts', total)]
    counts += [_count_link(status, LABELS[status], summary.get(status, 0)) for status in STATUSES]
    rows = [_row(*row) for row in item_rows(report)]
    return '\n'.join([
        '<!DOCTYPE html>',
        '<html lang="en">',
        '<head>',
        '<meta charset="utf-8">',
        '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; '
        'style-src \'unsafe-inline\'; script-src \'unsafe-inline\'">',
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        '<title>Fibre Channel adapter firmware: fleet report</title>',
        '<style>%s</style>' % STYLE,
        '</head>',
        '<body data-filter="all">',
        '<h1>Fibre Channel adapter firmware: %d host%s</h1>' % (total, '' if total == 1 else 's'),
        '<p class="generated">Generated %s</p>' % escape(str(report.get('generated', ''))),
        _banners(report),
        '<nav class="counts" aria-label="hosts by status">%s</nav>' % ''.join(counts),
        '<table id="fleet">',
        '<thead><tr><th>Host</th><th>Host status</th><th>Adapter</th><th>Identity</th><th>Item</th>'
        '<th>Catalogue version</th><th>Active version</th><th>Action</th><th>Item state</th><th>Host message</th>'
        '</tr></thead>',
        '<tbody>',
    ] + rows + [
        '</tbody>',
        '</table>',
        '<p id="empty" hidden>No host has this status.</p>',
        '<script>%s</script>' % SCRIPT,
        '</body>',
        '</html>',
        ''])
