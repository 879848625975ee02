#!/usr/bin/env python3
# Renders fleet.html from this folder's fleet.json, loads it in headless
# chromium (file:// URL, no server) and checks the rendered DOM: the counts,
# every row, that no value from a host became markup, and the status filter
# driven by the URL fragment, the run's banners, each item's own state, and
# that no host name wraps in a 1400 px wide window.
#   check_page.py CHROMIUM WORKDIR     (PYTHONPATH must reach ansible_collections)

import json
import os
import subprocess
import sys
from html.parser import HTMLParser

from ansible_collections.fchba.fleet.plugins.plugin_utils.fleet_html import ACTION_LABELS, to_html

HERE = os.path.dirname(os.path.abspath(__file__))
CHROMIUM_FLAGS = ['--headless', '--window-size=1400,900', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync']


class Dom(HTMLParser):
    """Rows (status, hidden, cell texts), counts, and the tags that appear."""

    def __init__(self):
        HTMLParser.__init__(self)
        self.rows, self.counts, self.tags, self.attributes = [], {}, [], {}
        self.banners = []
        self.title = ''
        self._row = self._count = self._cell = self._banner = None
        self._in_title = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.tags.append(tag)
        if 'id' in attrs:
            self.attributes[attrs['id']] = attrs
        if tag == 'body':
            self.attributes['body'] = attrs
        if tag == 'title':
            self._in_title = True
        if tag == 'tr' and 'row' in (attrs.get('class') or '').split():
            self._row = {'status': attrs.get('data-status'), 'hidden': 'hidden' in attrs, 'cells': [], 'state': None}
        elif tag == 'td' and self._row is not None:
            self._cell = ''
            if 'item-state' in (attrs.get('class') or '').split():
                self._row['state'] = attrs.get('data-state')
        elif tag == 'li' and 'data-banner' in attrs:
            self._banner = [attrs['data-banner'], '']
        elif tag == 'a' and 'data-count-status' in attrs:
            self._count = attrs['data-count-status']

    def handle_endtag(self, tag):
        if tag == 'title':
            self._in_title = False
        if tag == 'td' and self._cell is not None:
            self._row['cells'].append(self._cell)
            self._cell = None
        if tag == 'tr' and self._row is not None:
            self.rows.append(self._row)
            self._row = None
        if tag == 'a':
            self._count = None
        if tag == 'li' and self._banner is not None:
            self.banners.append(tuple(self._banner))
            self._banner = None

    def handle_data(self, data):
        if self._banner is not None:
            self._banner[1] += data
        if self._in_title:
            self.title += data
        if self._cell is not None:
            self._cell += data
        if self._count and data.strip().isdigit():
            self.counts[self._count] = int(data)


def dump_dom(chromium, workdir, url):
    profile = os.path.join(workdir, 'profile-%d' % len(os.listdir(workdir)))
    command = [chromium] + CHROMIUM_FLAGS + ['--user-data-dir=' + profile, '--dump-dom', url]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if done.returncode != 0 or not done.stdout:
        raise AssertionError('chromium failed (%d): %s' % (done.returncode, done.stderr.decode(errors='replace')[-2000:]))
    dom = Dom()
    dom.feed(done.stdout.decode('utf-8'))
    return dom


def expected_rows(report):
    """(host status, [host, adapter, item, catalogue, active, action as shown, message], item state) per row."""
    rows = []
    for name, host in report['hosts'].items():
        items = [(device, item) for device in host['devices'] for item in device['items']] or [({}, {})]
        for device, item in items:
            adapter = ' '.join(part for part in (device.get('device_id'), device.get('product_id')) if part)
            action = ACTION_LABELS.get(item.get('action'), item.get('action', ''))
            rows.append((host['status'], [name, adapter, item.get('type', ''), item.get('version', ''),
                                          item.get('active_version', ''), action, host['message']],
                         item.get('state')))
    return rows


def rendered_rows(dom, report):
    """The rows as expected_rows gives them: the host cell without its
    "last known" note, the status badge, identity and state cells left out."""
    rows = []
    for row, name in zip(dom.rows, [name for name, _, _ in row_hosts(report)]):
        cells = row['cells']
        host = name if cells[0].startswith(name) else cells[0]
        rows.append((row['status'], [host, cells[2]] + cells[4:8] + [cells[9]], row['state']))
    return rows


def row_hosts(report):
    for name, host in report['hosts'].items():
        for device_item in [(d, i) for d in host['devices'] for i in d['items']] or [({}, {})]:
            yield name, host, device_item


# Appended to the page for the layout check only: names every host cell whose
# name is laid out on more than one line.
MEASURE = '''<script>
(function () {
  var wrapped = [];
  Array.prototype.forEach.call(document.querySelectorAll('td.host'), function (cell) {
    var range = document.createRange();
    range.selectNodeContents(cell.firstChild);
    var lines = {};
    Array.prototype.forEach.call(range.getClientRects(), function (rect) { lines[Math.round(rect.top)] = 1; });
    if (Object.keys(lines).length > 1) { wrapped.push(cell.firstChild.textContent); }
  });
  document.body.setAttribute('data-wrapped-hosts', String(wrapped.length));
  document.body.setAttribute('data-table-width', String(document.getElementById('fleet').offsetWidth));
  document.body.setAttribute('data-overflow', String(document.documentElement.scrollWidth - document.documentElement.clientWidth));
})();
</script>'''


def wrapped_hosts(chromium, workdir, page, extra_style=''):
    """How many host names wrap at 1400 px, and the table's width."""
    measured = os.path.join(workdir, 'measured.html')
    with open(page, encoding='utf-8') as source, open(measured, 'w', encoding='utf-8') as out:
        text = source.read().replace('</style>', extra_style + '</style>', 1)
        out.write(text.replace('</body>', MEASURE + '</body>'))
    dom = dump_dom(chromium, workdir, 'file://' + measured)
    body = dom.attributes['body']
    return int(body.get('data-wrapped-hosts', '-1')), int(body.get('data-table-width', '0')), int(body.get('data-overflow', '-1'))


def main():
    chromium, workdir = sys.argv[1], sys.argv[2]
    with open(os.path.join(HERE, 'fleet.json')) as fixture:
        report = json.load(fixture)
    page = os.path.join(workdir, 'fleet.html')
    with open(page, 'w', encoding='utf-8') as out:
        out.write(to_html(report))
    url = 'file://' + page
    failures = []

    def check(name, condition):
        print('%s: %s' % ('ok' if condition else 'FAILED', name))
        if not condition:
            failures.append(name)

    for fragment, wanted in (('', 'all'), ('#status=failed', 'failed'), ('#status=upgrade-due', 'upgrade-due')):
        dom = dump_dom(chromium, workdir, url + fragment)
        check('%s: every item is a row with the host values as text and its own state' % (fragment or 'no fragment'),
              rendered_rows(dom, report) == expected_rows(report))
        check('%s: counts by status' % (fragment or 'no fragment'),
              dom.counts == dict(report['summary'], all=len(report['hosts'])))
        check('%s: no host value became markup' % (fragment or 'no fragment'),
              'img' not in dom.tags and 'b' not in dom.tags and dom.tags.count('script') == 1
              and 'pwned' not in dom.title)
        visible = sorted(set(row['status'] for row in dom.rows if not row['hidden']))
        check('%s: the page script ran and shows %s rows only' % (fragment or 'no fragment', wanted),
              dom.attributes['body'].get('data-filter') == wanted
              and visible == (sorted(set(report['summary'])) if wanted == 'all' else [wanted])
              and all(row['hidden'] == (wanted != 'all' and row['status'] != wanted) for row in dom.rows))
        check('%s: the "no host" note is hidden' % (fragment or 'no fragment'), 'hidden' in dom.attributes['empty'])
    dom = dump_dom(chromium, workdir, url)
    banners = dict((kind, text) for kind, text in reversed(dom.banners))  # the first of each kind
    check('banners: check run, stopped rollout, package with its SHA-256, notes',
          banners.get('check') == 'check run: nothing was flashed'
          and banners.get('warning') == 'rollout stopped at db1: 1 host not updated'
          and banners.get('package') == 'package %s, SHA-256 %s' % (report['run']['package']['name'],
                                                                     report['run']['package']['sha256'])
          and sum(1 for kind, text in dom.banners if kind == 'warning' and 'x<b>y</b>' in text) == 1)
    flashed = [row for row in dom.rows if row['state'] == 'flashed']
    check('a flashed item shows its versions before and after; the one beside it reads current',
          len(flashed) == 1 and flashed[0]['cells'][8] == 'flashed2.02 \u2192 2.10, verified'
          and [row['state'] for row in dom.rows if row['cells'][0] == 'web2'] == ['flashed', 'current'])
    kept = [row['cells'][0] for row in dom.rows if 'last known' in row['cells'][0]]
    check('a host outside the run shows the time of its last known state',
          kept == ['web1.storage-cluster-east.datacenter-frankfurt.example.com'
                   'last known 2026-12-01T08:00:00+00:00 (not in this run)'])
    wrapped, width, overflow = wrapped_hosts(chromium, workdir, page)
    check('no host name wraps at 1400 px, and the table (%d px) fits the window' % width,
          wrapped == 0 and width > 0 and overflow == 0)
    # The measurement itself: host cells made narrow must be found wrapped.
    narrow, _, _ = wrapped_hosts(chromium, workdir, page, 'td.host { white-space: normal; max-width: 6em; }')
    check('the wrap measurement finds names wrapped in a narrow column', narrow > 0)
    dom = dump_dom(chromium, workdir, url + '#status=none-such')
    check('#status=none-such: every row hidden and the "no host" note shown',
          all(row['hidden'] for row in dom.rows) and 'hidden' not in dom.attributes['empty'])
    if failures:
        print('fleet.html: %d checks failed' % len(failures))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
