#!/usr/bin/env bash
# Installs those of the given Debian packages that are not installed yet
# (apt-get update first; nothing at all when every one is there).
#
#   bash tools/install-missing.sh [--no-install-recommends] PACKAGE...
set -euo pipefail
options=()
if [[ ${1:-} == --no-install-recommends ]]; then
  options+=("$1")
  shift
fi
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "== installing ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${options[@]}" "${missing[@]}"
fi
