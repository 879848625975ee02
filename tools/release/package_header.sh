#!/bin/sh
# A self-extracting fchba component package (made by tools/package.sh).
#   ./NAME.vupak [options]    runs the component with exactly these options
# It checks the SHA-256 of the payload below (a tar archive) before anything
# runs, unpacks it into a fresh private folder under $TMPDIR or /tmp, runs
# the component there, removes the folder and exits with the component's
# exit code. It writes nothing to standard output; its own complaints go to
# standard error and end with exit code 7 (failed) without running anything.
# The path after /d or -d is made absolute against the folder the package
# was started from.
component=@COMPONENT@
payload_sha256=@PAYLOAD_SHA256@
payload_offset=@PAYLOAD_OFFSET@

fail() {
  # A step cut short by a signal (Ctrl-C reaches its commands too) is no
  # damage: end as the signal asked.
  [ -z "$interrupted" ] || exit "$interrupted"
  echo "$0: $1; nothing was run" >&2
  exit 7
}

private=
interrupted=
cleanup() {
  cd / && [ -n "$private" ] && rm -rf "$private"
}
trap cleanup EXIT
# A signal that reaches the package while the component runs is noted and
# acted on once the component, which gets its own terminal signals, ends.
trap 'interrupted=129' HUP
trap 'interrupted=130' INT
trap 'interrupted=131' QUIT
trap 'interrupted=143' TERM

self=$0
[ -f "$self" ] && [ -r "$self" ] || fail "cannot read the package itself"
caller=$(pwd -P) || fail "cannot tell the current folder"
for tool in tail sha256sum mktemp tar; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing"
done

actual=$(tail -c +$((payload_offset + 1)) "$self" | sha256sum) || fail "cannot check the package"
[ "${actual%% *}" = "$payload_sha256" ] || fail "the package is damaged (its contents fail their SHA-256 check)"

private=$(umask 077 && mktemp -d "${TMPDIR:-/tmp}/fchba-package.XXXXXXXX") ||
  fail "cannot create a private folder under ${TMPDIR:-/tmp}"
tail -c +$((payload_offset + 1)) "$self" | tar -xf - -C "$private" --no-same-owner &&
  chmod 700 "$private" || fail "cannot unpack into $private"
[ -z "$interrupted" ] || exit "$interrupted"

# The options, unchanged but for the path after /d or -d: the component
# takes the entry after it as the path whatever it reads like; a relative
# one is meant from the caller's folder, an empty one stays empty.
count=$#
after_report_option=
while [ "$count" -gt 0 ]; do
  entry=$1
  shift
  count=$((count - 1))
  if [ -n "$after_report_option" ]; then
    after_report_option=
    case $entry in
      '' | /*) ;;
      *) entry=$caller/$entry ;;
    esac
  elif [ "$entry" = /d ] || [ "$entry" = -d ]; then
    after_report_option=yes
  fi
  set -- "$@" "$entry"
done

cd "$private" || fail "cannot enter $private"
"./$component" "$@"
status=$?
exit "$status"
# The payload (a tar archive) starts right after this line.
