#!/bin/sh
package_sha256=@PACKAGE_SHA256@
# A self-extracting fchba component package (made by tools/package.sh).
#   ./NAME.vupak [options]    runs the component with exactly these options
# The SHA-256 above covers this header and the payload below (a tar archive)
# but for its own 64 digits (counted as zeros). It detects damage only:
# whoever can change this file can change the check too. Authenticity is
# checked before the package runs, from outside it (fchba-verify, by the
# signature that may follow the payload).
#
# The package reads its own file once: it copies it into a fresh private
# folder (mode 700) under $TMPDIR or /tmp, or, where that file system does
# not allow execution, under /var/lib/fchba, and checks that copy against
# the SHA-256 above, which is what the shell is running. Only that copy is
# unpacked, so a file swapped for another while the package runs changes
# nothing. It runs the component there, removes the folder and exits with
# the component's exit code. It writes nothing to standard output; its own
# complaints go to standard error and end with exit code 7 (failed) without
# running anything. The path after /d or -d is made absolute against the
# folder the package was started from.
component=@COMPONENT@
payload_offset=@PAYLOAD_OFFSET@
payload_length=@PAYLOAD_LENGTH@
# Where the digits above sit: after "#!/bin/sh", a newline and
# "package_sha256=".
sha256_at=25
# Private folders of packages killed before their cleanup ran are removed by
# the next run once they are a day old.
stale_minutes=1440
fallback=/var/lib/fchba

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
# The caller's folder exactly, also when its name ends in a newline: the
# command substitution drops only the newlines after the x.
caller=$(pwd -P && echo x) || fail "cannot tell the current folder"
caller=${caller%?}
caller=${caller%?}
for tool in cat head tail sha256sum mktemp tar find stat chmod; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing"
done

# Removes private folders of this package's naming under $1 that root owns
# and that are older than a day (never a link: find does not follow them).
remove_stale() {
  # find starts only when there is a candidate (the usual case has none).
  for candidate in "$1"/fchba-package.*; do
    [ -d "$candidate" ] && break
  done
  [ -d "$candidate" ] || return 0
  find "$1" -mindepth 1 -maxdepth 1 -type d -name 'fchba-package.*' -user 0 -mmin "+$stale_minutes" \
    -exec rm -rf {} + 2>/dev/null
  return 0
}

# Makes a private folder under $1 and tells whether a program in it can run
# (a file system mounted noexec refuses).
make_private() {
  private=$(umask 077 && mktemp -d "$1/fchba-package.XXXXXXXX") || { private=; return 1; }
  printf '#!/bin/sh\nexit 0\n' >"$private/.exec-probe" && chmod 700 "$private/.exec-probe" &&
    "$private/.exec-probe" 2>/dev/null && rm -f "$private/.exec-probe" && return 0
  rm -rf "$private"
  private=
  return 1
}

# The fallback folder only root can write: a real folder (not a link),
# owned by root, writable by nobody else.
fallback_is_safe() {
  [ ! -L "$fallback" ] && [ -d "$fallback" ] || return 1
  case $(stat -c '%u %A' "$fallback" 2>/dev/null) in
    0\ d????-??-?) return 0 ;;
  esac
  return 1
}

base=${TMPDIR:-/tmp}
case $base in
  /*) ;;
  *) base=$caller/$base ;;
esac
remove_stale "$base"
! fallback_is_safe || remove_stale "$fallback"
if ! make_private "$base"; then
  { [ -e "$fallback" ] || [ -L "$fallback" ] || (umask 077 && mkdir -p "$fallback") 2>/dev/null; } &&
    fallback_is_safe && make_private "$fallback" ||
    fail "cannot create a private folder that allows execution under $base nor under $fallback; set TMPDIR to a folder that only root can write, on a file system that allows execution (not mounted noexec)"
fi

copy=$private/.package
cat -- "$self" >"$copy" 2>/dev/null || fail "cannot copy the package into $private"
[ -z "$interrupted" ] || exit "$interrupted"
end=$((payload_offset + payload_length))
actual=$({ head -c "$sha256_at" "$copy" && printf '%064d' 0 &&
  tail -c +$((sha256_at + 65)) "$copy" | head -c $((end - sha256_at - 64)); } | sha256sum) ||
  fail "cannot check the package"
[ "${actual%% *}" = "$package_sha256" ] ||
  fail "the package is damaged or was replaced while it started (its contents fail their SHA-256 check)"
tail -c +$((payload_offset + 1)) "$copy" | head -c "$payload_length" | tar -xf - -C "$private" --no-same-owner &&
  rm -f "$copy" && chmod 700 "$private" || fail "cannot unpack into $private"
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
[ -f "./$component" ] && [ -x "./$component" ] || fail "the package holds no executable $component"
"./$component" "$@"
status=$?
exit "$status"
# The payload (a tar archive) starts right after this line.
