#!/usr/bin/env bash
# Builds a stand-in component package for the simulated fleet while the
# real packaging tool is not available:
#
#   standin-package.sh COMPONENT CATALOGUE ENGINE OUTPUT
#
# OUTPUT is one self-extracting file. Run as `./OUTPUT [options]` it unpacks
# the component, the catalogue (as reference.xml) and the engine into a
# private folder, runs the component there with the options (a relative /d
# path is taken from the caller's folder), removes the folder and exits with
# the component's exit code.
set -euo pipefail
if [[ $# -ne 4 ]]; then
  echo "usage: standin-package.sh COMPONENT CATALOGUE ENGINE OUTPUT" >&2
  exit 2
fi
component=$1 catalogue=$2 engine=$3 output=$4
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cp "$component" "$staging/"
cp "$catalogue" "$staging/reference.xml"
cp "$engine" "$staging/"
chmod 644 "$staging/$(basename "$engine")"  # as unpacked: the component makes it executable

{
  cat <<HEADER
#!/usr/bin/env bash
# fchba component package (test stand-in)
caller=\$PWD
folder=\$(mktemp -d /tmp/fchba-package.XXXXXX) || exit 7
trap 'rm -rf "\$folder"' EXIT
start=\$(awk '/^__PAYLOAD__\$/ { print NR + 1; exit }' "\$0")
tail -n +"\$start" "\$0" | tar -xzf - -C "\$folder" || exit 7
arguments=()
while ((\$#)); do
  arguments+=("\$1")
  if [[ \$1 == /d || \$1 == -d ]] && ((\$# > 1)); then
    shift
    if [[ \$1 == /* ]]; then arguments+=("\$1"); else arguments+=("\$caller/\$1"); fi
  fi
  shift
done
cd "\$folder" || exit 7
"./$(basename "$component")" "\${arguments[@]}"
exit \$?
__PAYLOAD__
HEADER
  tar -czf - -C "$staging" .
} >"$output"
chmod 755 "$output"
