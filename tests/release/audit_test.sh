#!/usr/bin/env bash
# The audit passes what this build ships and runs in its tests (the vendor
# executables, the discovery probe, the fake vendor libraries they load)
# and rejects the same QLogic executable linked the ordinary way, naming
# each reason. As a shipped file (--shipped), the QLogic executable passes
# once split as the release splits it, and fails with its debug information
# inside, without a debug link, or with a debug file that is missing or
# holds no debug information.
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

# Copies of the QLogic executable in the shapes a release could ship, each
# with the reason the audit must give (none: it passes).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
split() {  # FOLDER: the executable split into FOLDER as the release splits it
  mkdir -p "$1"
  cp "$build/bin/fchba-qlogic" "$1/"
  objcopy --only-keep-debug "$1/fchba-qlogic" "$1/fchba-qlogic.debug"
  objcopy --strip-all --add-gnu-debuglink="$1/fchba-qlogic.debug" "$1/fchba-qlogic"
}
split "$work/split"
mkdir "$work/unstripped" && cp "$build/bin/fchba-qlogic" "$work/unstripped/"
mkdir "$work/no-link" && objcopy --strip-all "$build/bin/fchba-qlogic" "$work/no-link/fchba-qlogic"
split "$work/no-debug-file" && rm "$work/no-debug-file/fchba-qlogic.debug"
split "$work/empty-debug-file" && objcopy --strip-debug "$work/empty-debug-file/fchba-qlogic.debug"
for case in "split:" "unstripped:carries its debug information" "no-link:has no debug link" \
            "no-debug-file:has no fchba-qlogic.debug beside it" \
            "empty-debug-file:has a fchba-qlogic.debug without debug information"; do
  folder=${case%%:*} reason=${case#*:}
  if said=$(bash "$audit" --shipped "$work/$folder/fchba-qlogic" 2>&1 >/dev/null); then
    [[ -z $reason ]] || fail "the shipped audit passed the $folder copy"
  elif [[ -z $reason ]]; then
    fail "the shipped audit failed the $folder copy: $said"
  else
    grep -qxF "fchba-qlogic: $reason" <<<"$said" || fail "the shipped audit does not say for $folder: $reason ($said)"
  fi
done

if ((failures)); then
  echo "$reasons" >&2
  exit 1
fi
echo "audit: passed"
