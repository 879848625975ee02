#!/usr/bin/env bash
# Checks that executables and libraries run on every distribution the
# program targets (glibc 2.17 and later, any C++ runtime or none):
#   - no C library version newer than GLIBC_2.17 is required,
#   - no version of the C++ runtime (GLIBCXX_, CXXABI_) or of libgcc (GCC_)
#     is required: they carry their own,
#   - they need no shared object but libc, libdl, libpthread, libm, librt,
#     libxml2 and the program interpreter itself,
#   - an executable exports no symbol of the C++ runtime it carries, which
#     the C++ code that libxml2 or a vendor library loads would otherwise
#     bind to.
# With --shipped, each FILE is also checked as it ships: stripped of its
# debug information, with a debug link (.gnu_debuglink) to FILE.debug, a
# file beside it that holds that debug information.
# Prints one line per file (highest glibc version, size, what it needs) and
# exits 1 when any file fails, naming each failure.
#
#   tools/release/audit.sh [--shipped] FILE...
#
# Every command's output is read whole before it is searched: a reader that
# leaves early (grep -q) would end the writer by SIGPIPE, which pipefail
# counts as a failed pipeline.
set -euo pipefail
shipped=
if [[ ${1:-} == --shipped ]]; then
  shipped=yes
  shift
fi

floor=2.17
allowed_needed=" libc.so.6 libdl.so.2 libpthread.so.0 libm.so.6 librt.so.1 libxml2.so.2 ld-linux-x86-64.so.2 "

# 1 when version A (dotted) is newer than version B.
newer_than() {
  [[ $1 != "$2" && $(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1) == "$1" ]]
}

# What keeps FILE from shipping as it is: debug information inside it, no
# debug link, or a FILE.debug that is missing or holds no debug information.
shipped_problems() {
  local file=$1 sections link debug_sections
  sections=$(readelf -S -W "$file")
  if grep -q '\.debug_info' <<<"$sections"; then echo "carries its debug information"; fi
  if ! grep -q '\.gnu_debuglink' <<<"$sections"; then
    echo "has no debug link"
    return
  fi
  link=$(readelf -p .gnu_debuglink -W "$file" 2>/dev/null | sed -n 's/^ *\[ *0\] *//p')
  if [[ $link != "$(basename "$file").debug" ]]; then
    echo "links to ${link:-nothing} instead of $(basename "$file").debug"
  elif ! debug_sections=$(readelf -S -W "$(dirname "$file")/$link" 2>/dev/null); then
    echo "has no $link beside it"
  elif ! grep -q '\.debug_info' <<<"$debug_sections"; then
    echo "has a $link without debug information"
  fi
}

failed=0
for file in "$@"; do
  if ! readelf -h "$file" >/dev/null 2>&1; then
    echo "$file: not an ELF file" >&2
    failed=1
    continue
  fi
  versions=$(readelf -V -W "$file" | sed -n '/Version needs section/,$s/.*Name: \([^ ]*\).*/\1/p' | sort -u)
  needed=$(readelf -d -W "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  highest=$(sed -n 's/^GLIBC_//p' <<<"$versions" | sort -V | tail -n 1)
  problems=()
  for version in $(sed -n 's/^GLIBC_//p' <<<"$versions"); do
    newer_than "$version" "$floor" && problems+=("requires GLIBC_$version")
  done
  for version in $(grep -E '^(GLIBCXX|CXXABI|GCC)_' <<<"$versions" || true); do
    problems+=("requires $version")
  done
  for library in $needed; do
    [[ $allowed_needed == *" $library "* ]] || problems+=("needs $library")
  done
  exported=""
  program_headers=$(readelf -l -W "$file")
  if grep -q 'INTERP' <<<"$program_headers"; then
    exported=$(readelf --dyn-syms -W "$file" | awk '$7 != "UND" && $5 != "LOCAL" {print $8}' | sed 's/@.*//' |
      grep -E '^_Z(T[VIS])?N?K?(St|9__gnu_cxx|10__cxxabiv1)|^__cxa_|^__gxx_|^_Unwind_' | head -n 3 || true)
  fi
  for symbol in $exported; do
    problems+=("exports $symbol")
  done
  if [[ -n $shipped ]]; then
    while read -r problem; do
      [[ -z $problem ]] || problems+=("$problem")
    done <<<"$(shipped_problems "$file")"
  fi
  size=$(stat -c %s "$file")
  echo "$(basename "$file"): glibc ${highest:-none} at most, $size bytes, needs $(echo $needed | tr ' ' ',')"
  for problem in "${problems[@]}"; do
    echo "$(basename "$file"): $problem" >&2
    failed=1
  done
done
exit $failed
