#!/usr/bin/env bash
# Makes the component package: one self-extracting executable file that an
# update manager or an administrator runs as `./NAME.vupak [options]`.
#
#   bash tools/package.sh VENDOR --catalogue FILE --output FILE [FILE...]
#
# VENDOR is qlogic, emulex or brocade. The package holds the vendor's
# release executable, the catalogue as reference.xml and each FILE given
# after the options (the flash engine, the Brocade boot image, the Emulex
# kit archive) under its own name, all in the folder the component runs in.
# The executable comes from build-release/ (tools/release.sh builds it,
# incrementally, and audits it first); with FCHBA_RELEASE_DIR set, from
# that build folder's bin/ as it is (the tests pack the build they test).
# See tools/release/package_header.sh for what the package does when run.
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: bash tools/package.sh qlogic|emulex|brocade --catalogue FILE --output FILE [FILE...]" >&2
  exit 2
}
fail() {
  echo "package.sh: $1" >&2
  exit 1
}

[[ $# -ge 1 ]] || usage
vendor=$1
shift
case $vendor in
  qlogic | emulex | brocade) ;;
  *) usage ;;
esac
catalogue= output=
files=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --catalogue | --output)
      [[ $# -ge 2 && -n $2 ]] || fail "$1 needs a file"
      if [[ $1 == --catalogue ]]; then catalogue=$2; else output=$2; fi
      shift 2
      ;;
    --*) fail "unknown option $1" ;;
    *)
      files+=("$1")
      shift
      ;;
  esac
done
[[ -n $catalogue && -n $output ]] || usage
[[ -f $catalogue && -r $catalogue ]] || fail "cannot read the catalogue $catalogue"

component=fchba-$vendor
if [[ -n ${FCHBA_RELEASE_DIR:-} ]]; then
  executable=$FCHBA_RELEASE_DIR/bin/$component
else
  bash "$repository/tools/release.sh" >&2
  executable=$repository/build-release/bin/$component
fi
[[ -f $executable && -x $executable ]] || fail "no release executable $executable"

# Every file lands in the component's folder under its own name: names must
# not meet.
declare -A taken=(["reference.xml"]=catalogue ["$component"]=component)
for file in "${files[@]}"; do
  [[ -f $file && -r $file ]] || fail "cannot read $file"
  name=$(basename "$file")
  [[ -z ${taken[$name]:-} ]] || fail "$file would replace the $name already in the package"
  taken[$name]=$file
done

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
mkdir "$staging/payload"
install -m 755 "$executable" "$staging/payload/$component"
install -m 644 "$catalogue" "$staging/payload/reference.xml"
for file in "${files[@]}"; do
  cp "$file" "$staging/payload/"
  chmod u+rw,go-w "$staging/payload/$(basename "$file")"
done
# The files alone, not their folder: the private folder keeps its own mode.
(cd "$staging/payload" && tar -cf "$staging/payload.tar" --owner=0 --group=0 --numeric-owner --sort=name -- *)

# The header names the payload's offset in a field of fixed width (blanks
# after the number), so that filling it in does not move the payload.
fill_header() {  # OFFSET
  sed -e "s/@COMPONENT@/$component/" \
      -e "s/@PAYLOAD_SHA256@/$(sha256sum "$staging/payload.tar" | cut -d' ' -f1)/" \
      -e "s/@PAYLOAD_OFFSET@/$(printf '%-10d' "$1")/" "$repository/tools/release/package_header.sh"
}
offset=$(fill_header 0 | wc -c)
{ fill_header "$offset"; cat "$staging/payload.tar"; } >"$staging/package"
chmod 755 "$staging/package"
mv "$staging/package" "$output"
