#!/usr/bin/env bash
# Makes the component package: one self-extracting executable file that an
# update manager or an administrator runs as `./NAME.vupak [options]`.
#
#   bash tools/package.sh VENDOR --catalogue FILE --output FILE [--sign KEY] [FILE...]
#
# VENDOR is qlogic, emulex or brocade. The package holds the vendor's
# release executable, the catalogue as reference.xml and each FILE given
# after the options (the flash engine, the Brocade boot image, the Emulex
# kit archive) under its own name, all in the folder the component runs in.
# The executable comes from build-release/ (tools/release.sh builds it,
# incrementally, and audits it first); with FCHBA_RELEASE_DIR set, from
# that build folder's bin/ as it is (the tests pack the build they test).
# See tools/release/package_header.sh for what the package does when run.
#
# With --sign KEY (a PEM private key: ECDSA P-256 or RSA of 3072 bits or
# more) the package ends in a signature over every byte before it:
#   BODY       the unsigned package (header and payload; the header holds
#              the payload's offset and length, so what follows is no payload)
#   SIGNATURE  DER, from `openssl dgst -sha256 -sign KEY BODY`
#   TRAILER    64 bytes: "fchba-signature sha256 SIGLEN", blanks, a newline
# fchba-verify checks it before the package runs. The key never enters the
# package: no FILE may hold a private key.
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: bash tools/package.sh qlogic|emulex|brocade --catalogue FILE --output FILE [--sign KEY] [FILE...]" >&2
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
catalogue='' output='' key=''
files=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --catalogue | --output | --sign)
      [[ $# -ge 2 && -n $2 ]] || fail "$1 needs a file"
      case $1 in
        --catalogue) catalogue=$2 ;;
        --output) output=$2 ;;
        --sign) key=$2 ;;
      esac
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
if [[ -n $key ]]; then
  [[ -f $key && -r $key ]] || fail "cannot read the signing key $key"
  command -v openssl >/dev/null || fail "signing needs the openssl command"
  # Only what an OpenSSL 1.0.2 on the oldest hosts verifies, at today's
  # strength: ECDSA on P-256, or RSA of 3072 bits or more.
  public=$(openssl pkey -in "$key" -pubout 2>/dev/null | openssl pkey -pubin -noout -text 2>/dev/null) ||
    fail "$key is not a PEM private key"
  bits=$(sed -n 's/^.*Public-Key: (\([0-9]*\) bit).*$/\1/p' <<<"$public" | head -n 1)
  if grep -q '^ASN1 OID: prime256v1' <<<"$public"; then
    :
  elif grep -q '^Modulus:' <<<"$public" && [[ ${bits:-0} -ge 3072 ]]; then
    :
  else
    fail "$key is neither an ECDSA P-256 key nor an RSA key of 3072 bits or more"
  fi
fi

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
# .package and .exec-probe are the package's own, beside them while it starts.
declare -A taken=(["reference.xml"]=catalogue ["$component"]=component [.package]=header [.exec-probe]=header)
for file in "${files[@]}"; do
  [[ -f $file && -r $file ]] || fail "cannot read $file"
  name=$(basename "$file")
  [[ -z ${taken[$name]:-} ]] || fail "$file would replace the $name already in the package"
  ! grep -aq -- '-----BEGIN [A-Z ]*PRIVATE KEY-----' "$file" || fail "$file holds a private key"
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

# The header names the payload's offset and length in fields of fixed
# width (blanks after the number), so that filling them in does not move
# the payload. Its SHA-256 is that of the whole package with the 64 digits
# as zeros; they sit at a fixed place, right after "#!/bin/sh\npackage_sha256=".
zeros=$(printf '%064d' 0)
length=$(wc -c <"$staging/payload.tar")
fill_header() {  # OFFSET
  sed -e "s/@COMPONENT@/$component/" -e "s/@PACKAGE_SHA256@/$zeros/" \
      -e "s/@PAYLOAD_OFFSET@/$(printf '%-10d' "$1")/" -e "s/@PAYLOAD_LENGTH@/$(printf '%-12d' "$length")/" \
      "$repository/tools/release/package_header.sh"
}
offset=$(fill_header 0 | wc -c)
{ fill_header "$offset"; cat "$staging/payload.tar"; } >"$staging/package"
digits_at=25
[[ $(head -c "$digits_at" "$staging/package") == $'#!/bin/sh\npackage_sha256=' ]] ||
  fail "the header does not start with its SHA-256 field"
sha256=$(sha256sum "$staging/package" | cut -d' ' -f1)
printf '%s' "$sha256" | dd of="$staging/package" bs=1 seek="$digits_at" conv=notrunc status=none

if [[ -n $key ]]; then
  openssl dgst -sha256 -sign "$key" -out "$staging/signature" "$staging/package" ||
    fail "cannot sign with $key"
  {
    cat "$staging/signature"
    printf '%-63s\n' "fchba-signature sha256 $(wc -c <"$staging/signature")"
  } >>"$staging/package"
fi
chmod 755 "$staging/package"
mv "$staging/package" "$output"
