#!/usr/bin/env python3
# Renders fleet.html from this folder's fleet.json, loads it in headless
# chromium (file:// URL, no server) and checks the rendered DOM: the counts,
# every row, that no value from a host became markup, and the status filter
# driven by the URL fragment.
#   check_page.py CHROMIUM WORKDIR     (PYTHONPATH must reach ansible_collections)

import json
import os
import subprocess
import sys
from html.parser import HTMLParser

from ansible_collections.fchba.fleet.plugins.plugin_utils.fleet_html import to_html

HERE = os.path.dirname(os.path.abspath(__file__))
CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync']


class Dom(HTMLParser):
    """Rows (status, hidden, cell texts), counts, and the tags that appear."""

    def __init__(self):
        HTMLParser.__init__(self)
        self.rows, self.counts, self.tags, self.attributes = [], {}, [], {}
        self.title = ''
        self._row = self._count = self._cell = None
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
            self._row = {'status': attrs.get('data-status'), 'hidden': 'hidden' in attrs, 'cells': []}
        elif tag == 'td' and self._row is not None:
            self._cell = ''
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

    def handle_data(self, data):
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
    rows = []
    for name, host in report['hosts'].items():
        items = [(device, item) for device in host['devices'] for item in device['items']] or [({}, {})]
        for device, item in items:
            adapter = ' '.join(part for part in (device.get('device_id'), device.get('product_id')) if part)
            rows.append((host['status'], [name, adapter, item.get('type', ''), item.get('version', ''),
                                          item.get('active_version', ''), item.get('action', ''), host['message']]))
    return rows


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
        rendered = [(row['status'], [row['cells'][0]] + row['cells'][2:]) for row in dom.rows]
        check('%s: every item is a row with the host values as text' % (fragment or 'no fragment'),
              rendered == expected_rows(report))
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
    dom = dump_dom(chromium, workdir, url + '#status=none-such')
    check('#status=none-such: every row hidden and the "no host" note shown',
          all(row['hidden'] for row in dom.rows) and 'hidden' not in dom.attributes['empty'])
    if failures:
        print('fleet.html: %d checks failed' % len(failures))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
