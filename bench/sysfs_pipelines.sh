#!/usr/bin/env bash
# Writes the baseline of the whole-run benchmark: the shell commands that
# the sysfs identity lookup runs for the adapters of a simulated machine
# (the search, the confirm for each candidate until one confirms, then the
# read), one line each, run through sh as the program runs them. Run it on
# the machine, then time the written script there:
#
#   fchba-sim MACHINE -- bash sysfs_pipelines.sh ../adapters.txt ../pipelines.sh
#   fchba-sim MACHINE -- bash ../pipelines.sh
set -euo pipefail
out=$2
: >"$out"
emit() { printf 'sh -c %q >/dev/null\n' "$1" >>"$out"; }

while read -r domain bus function low high; do
  search=$(printf "find /sys -name subsystem_vendor | grep -i -e '%.4x:%.2x:\\\\(\\\\w\\\\)*\\\\.%x'" \
    "0x$domain" "0x$bus" "0x$function")
  emit "$search"
  chosen=
  while IFS= read -r line; do
    [[ -n $line ]] || continue
    candidate=${line%/*}
    [[ -e $candidate/subsystem_device && -e $candidate/vendor && -e $candidate/device ]] || continue
    confirm=$(printf "cat %s/subsystem_vendor %s/subsystem_device | grep -i -E '%.4x|%.4x' | wc -l" \
      "$candidate" "$candidate" "0x$low" "0x$high")
    emit "$confirm"
    if [[ $(sh -c "$confirm") == 2 ]]; then
      chosen=$candidate
      break
    fi
  done < <(sh -c "$search")
  if [[ -n $chosen ]]; then emit "cat $chosen/vendor $chosen/device"; fi
done <"$1"
