#!/usr/bin/env bash
# cmake --install into a temporary prefix: the three executables and the
# package verifier in bin/, runnable, and the manual page fchba(8), which
# man renders without a warning and which names every option, exit code
# and file.
#   install_test.sh BUILD_DIR
set -uo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAILED: $1" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
installed=$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')
[[ $installed == "./bin/fchba-brocade ./bin/fchba-emulex ./bin/fchba-qlogic ./bin/fchba-verify ./share/man/man8/fchba.8 " ]] ||
  fail "installed: $installed"
for vendor in qlogic emulex brocade; do
  [[ -x $prefix/bin/fchba-$vendor ]] || fail "bin/fchba-$vendor is not executable"
  usage=$(unshare -m bash -c 'mount -t tmpfs none /var && "$1" /h' - "$prefix/bin/fchba-$vendor")
  [[ $usage == "KTXXXXXX.vupak [options]"* ]] || fail "bin/fchba-$vendor /h printed: $usage"
done

# The verifier installed runs and refuses what it cannot check.
[[ -x $prefix/bin/fchba-verify ]] || fail "bin/fchba-verify is not executable"
refusal=$("$prefix/bin/fchba-verify" --keys "$prefix/no-keys" "$prefix/bin/fchba-qlogic" 2>&1)
[[ $? -eq 1 && $refusal == "fchba-verify: no keys: there is no keys folder $prefix/no-keys" ]] ||
  fail "bin/fchba-verify said: $refusal"

page=$prefix/share/man/man8/fchba.8
warnings=$(MANWIDTH=80 man --warnings=all -l "$page" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man warns: $warnings"
text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
for expected in "fchba-qlogic" "fchba-emulex" "fchba-brocade" "/f" "/s" "/d" "/h" "reference.xml" "/etc/hba.conf" \
                "/var/zrk/Component.log" "fchba-verify" "/etc/fchba/keys" "orvaqlafwupdate" "bcu" "elxflash.sh" ".vupak" \
                "EXIT STATUS" "FILES" "EXAMPLES" "SEE ALSO" "/var/zrk/flash.lock" "Flashing:" "SIGHUP" \
                "tolvo_fchba_reference"; do
  grep -qF -- "$expected" <<<"$text" || fail "the manual page does not mention $expected"
done
for code in 1 3 7; do
  grep -Eq "^ +$code( |$)" <<<"$text" || fail "the manual page does not explain exit code $code"
done
((failures == 0)) || exit 1
echo "install: passed"
