#!/usr/bin/env bash
# Installs the Debian packages of the named groups of tools/packages.txt
# that are not installed yet (apt-get update first; nothing at all when
# every one is there).
#
#   bash tools/install-missing.sh GROUP...      e.g. build e2e fleet
set -euo pipefail
list=$(dirname "$0")/packages.txt
(($#)) || {
  echo "usage: bash tools/install-missing.sh GROUP... (groups: $(awk '!/^#/ && NF {printf "%s ", $1}' "$list"))" >&2
  exit 2
}

plain=() lean=()
for group in "$@"; do
  line=$(awk -v group="$group" '!/^#/ && $1 == group' "$list")
  [[ -n $line ]] || {
    echo "install-missing.sh: no group $group in $list" >&2
    exit 2
  }
  read -r _ _ packages <<<"$line"
  if [[ $packages == --no-install-recommends* ]]; then
    read -r -a names <<<"${packages#--no-install-recommends}"
    lean+=("${names[@]}")
  else
    read -r -a names <<<"$packages"
    plain+=("${names[@]}")
  fi
done

missing() {
  local package
  for package in "$@"; do
    # The status is read whole before it is compared: no early-leaving
    # reader at the end of a pipeline.
    [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true) == "install ok installed" ]] || echo "$package"
  done
}
mapfile -t missing_plain < <(missing "${plain[@]}")
mapfile -t missing_lean < <(missing "${lean[@]}")
((${#missing_plain[@]} + ${#missing_lean[@]})) || exit 0
echo "== installing ${missing_plain[*]} ${missing_lean[*]}"
apt-get update
export DEBIAN_FRONTEND=noninteractive
if ((${#missing_plain[@]})); then apt-get install -y "${missing_plain[@]}"; fi
if ((${#missing_lean[@]})); then apt-get install -y --no-install-recommends "${missing_lean[@]}"; fi
