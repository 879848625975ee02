#!/usr/bin/env bash
# Takes the README's picture of the fleet report: fleet.html of the last
# fleet demo (bash tools/fleet-demo.sh), rendered by headless chromium.
#
#   bash tools/fleet-screenshot.sh [OUTPUT]    (default ansible/fleet-report.png)
set -euo pipefail
cd "$(dirname "$0")/.."
report=build/fleet-demo/fchba-report/fleet.html
output=${1:-ansible/fleet-report.png}
if [[ ! -f $report ]]; then
  echo "$report is missing: run bash tools/fleet-demo.sh first" >&2
  exit 1
fi
bash tools/install-missing.sh browser
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$profile" \
  --window-size=1440,640 --screenshot="$PWD/$output" "file://$PWD/$report" 2>/dev/null
echo "$output"
