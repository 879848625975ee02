#!/usr/bin/env bash
# The audit passes what this build ships and runs in its tests (the vendor
# executables, the discovery probe, the fake vendor libraries they load)
# and rejects the same QLogic executable linked the ordinary way, naming
# each reason.
#   audit_test.sh BUILD_DIR
set -uo pipefail
build=$1
audit=$(dirname "$0")/../../tools/release/audit.sh
failures=0
fail() {
  echo "FAILED: $1" >&2
  failures=$((failures + 1))
}

shipped=("$build"/bin/fchba-qlogic "$build"/bin/fchba-emulex "$build"/bin/fchba-brocade)
if ! report=$(bash "$audit" "${shipped[@]}" "$build"/bin/fchba-enumerate-probe "$build"/lib/*.so); then
  fail "the portable build does not pass the audit"
fi
echo "$report"
for executable in fchba-qlogic fchba-emulex fchba-brocade; do
  grep -Eq "^$executable: glibc 2\.(1[0-7]|[0-9])(\.[0-9]+)? at most, [0-9]+ bytes, needs " <<<"$report" ||
    fail "no audit line for $executable"
done

reasons=$(bash "$audit" "$build/bin/ordinary-fchba-qlogic" 2>&1 >/dev/null) && fail "the ordinary link passed the audit"
for reason in "requires GLIBC_2.34" "requires GLIBCXX_3.4.29" "requires CXXABI_1.3" "requires GCC_3.0" \
              "needs libstdc++.so.6" "needs libgcc_s.so.1" "exports _ZNSt"; do
  grep -qF "ordinary-fchba-qlogic: $reason" <<<"$reasons" || fail "the audit does not say: $reason"
done
if ((failures)); then
  echo "$reasons" >&2
  exit 1
fi
echo "audit: passed"
