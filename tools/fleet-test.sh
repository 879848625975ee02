#!/usr/bin/env bash
# Tests of the fleet collection (ansible/ansible_collections/fchba/fleet):
# its unit tests with ansible-test, the playbooks run on local-connection
# hosts with a stand-in package, ansible-lint on the playbooks and role, and
# fleet.html rendered from a fixture and checked in headless chromium.
# Installs the Debian packages it needs when they are missing. Ends with one
# line "fleet: N passed, 0 failed" (or exits non-zero at the first failure).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

bash tools/install-missing.sh fleet fleet-collection browser

# Debian's ansible runs on Debian's python3; a python3 of another installation
# earlier in PATH would lack its packages.
export PATH=/usr/bin:$PATH
export ANSIBLE_COLLECTIONS_PATH=$repo/ansible
export NO_COLOR=1 ANSIBLE_NOCOLOR=1
collection=$repo/ansible/ansible_collections/fchba/fleet
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0

echo "== fleet: unit tests (ansible-test units)"
python=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
(cd "$collection" && ansible-test units --local --python "$python") | tee "$work/units.log"
for count in $(sed -n 's/^=* \([0-9][0-9]*\) passed.*/\1/p' "$work/units.log"); do
  passed=$((passed + count))
done

echo "== fleet: the playbooks on local-connection hosts with a stand-in package"
# Its closing line is renamed: a caller that sums every "N passed in" line
# gets this count from the closing line of this script only.
(cd "$collection" && PYTHONDONTWRITEBYTECODE=1 python3 -m pytest -p no:cacheprovider -q tests/playbooks) |
  sed 's/^\([0-9][0-9]* passed\)/playbooks: \1/' | tee "$work/playbooks.log"
passed=$((passed + $(sed -n 's/^playbooks: \([0-9][0-9]*\) passed.*/\1/p' "$work/playbooks.log")))

echo "== fleet: ansible-lint"
(cd "$collection" && ansible-lint --offline -p playbooks/ roles/)
passed=$((passed + 1))

echo "== fleet: fleet.html in headless chromium"
PYTHONPATH=$repo/ansible python3 "$collection/tests/browser/check_page.py" chromium "$work" | tee "$work/browser.log"
passed=$((passed + $(grep -c '^ok: ' "$work/browser.log")))

echo "fleet: $passed passed, 0 failed"
