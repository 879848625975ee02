#!/usr/bin/env bash
# Runs a fuzz target once over every seed and regression input of its
# target, without mutating anything (ctest --preset fuzz): an input that
# once failed fails again here.
#   replay.sh BINARY FOLDER...
set -euo pipefail
binary=$1
shift
inputs=()
for folder in "$@"; do
  [[ -d $folder ]] || continue
  while IFS= read -r -d '' file; do inputs+=("$file"); done < <(find "$folder" -type f -print0)
done
((${#inputs[@]})) || {
  echo "replay.sh: no inputs for $binary" >&2
  exit 1
}
exec "$binary" -close_fd_mask=3 -timeout=25 -rss_limit_mb=2048 "${inputs[@]}"
