#!/usr/bin/env bash
# Under Debian 11's runtime (glibc 2.31, GCC 10's C++ runtime): the portable
# executables start and behave as here, the start-up runs the constructors
# once, exceptions, std::call_once, stat and random_device work; the same
# QLogic executable linked the ordinary way refuses to start.
#   old_runtime_test.sh BUILD_DIR
set -uo pipefail
build=$1
loader=$(bash "$(dirname "$0")/../../tools/release/old_runtime.sh" "$build/old-runtime") || exit 1
failures=0
fail() {
  echo "FAILED: $1" >&2
  failures=$((failures + 1))
}

# The loader and C library really are glibc 2.31's (the C library prints
# its version when run; read whole, its first line kept).
version=$($loader "$(dirname "${loader%% *}")/libc.so.6")
version=${version%%$'\n'*}
[[ $version == *"2.31"* ]] || fail "not Debian 11's loader: $version"

expected=$'constructors run: 1\ngreeting: constructed string\nexception: thrown and caught\ncall_once: 1\nstat of itself: 1\nrandom bytes: 11'
for runtime in here old; do
  prefix=()
  [[ $runtime == old ]] && read -ra prefix <<<"$loader"
  out=$("${prefix[@]}" "$build/bin/fchba-constructor-probe" 2>&1)
  [[ $out == "$expected" ]] || fail "the probe under the $runtime runtime printed: $out"
done

# The usage of each vendor's executable, with a private /var for its log.
for vendor in qlogic emulex brocade; do
  here=$(unshare -m bash -c 'mount -t tmpfs none /var && "$@"; echo "exit $?"' - "$build/bin/fchba-$vendor" /h 2>&1)
  old=$(unshare -m bash -c 'mount -t tmpfs none /var && "$@"; echo "exit $?"' - $loader "$build/bin/fchba-$vendor" /h 2>&1)
  [[ $old == "$here" && $here == *"exit 3" ]] || fail "fchba-$vendor /h under the old runtime: $old"
done

refused=$($loader "$build/bin/ordinary-fchba-qlogic" /h 2>&1)
status=$?
[[ $status -ne 0 && $refused == *"version \`GLIBC_2.34' not found"* && $refused == *"GLIBCXX_3.4.29"* ]] ||
  fail "the ordinary link did not refuse to start (exit $status): $refused"

((failures == 0)) || exit 1
echo "old runtime: passed"
