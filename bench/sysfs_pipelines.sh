#!/usr/bin/env bash
# The baseline of the whole-run benchmark: the shell commands of the sysfs
# identity lookup alone, for the adapters of a simulated machine, each run
# through sh as the program runs them (search, then confirm for each
# candidate until one confirms, then read). Run it on the machine:
#
#   fchba-sim MACHINE -- bash sysfs_pipelines.sh ../adapters.txt
set -euo pipefail
while read -r domain bus function low high; do
  search=$(printf "find /sys -name subsystem_vendor | grep -i -e '%.4x:%.2x:\\\\(\\\\w\\\\)*\\\\.%x'" \
    "0x$domain" "0x$bus" "0x$function")
  chosen=
  while IFS= read -r line; do
    [[ -n $line ]] || continue
    candidate=${line%/*}
    [[ -e $candidate/subsystem_device && -e $candidate/vendor && -e $candidate/device ]] || continue
    count=$(sh -c "$(printf "cat %s/subsystem_vendor %s/subsystem_device | grep -i -E '%.4x|%.4x' | wc -l" \
      "$candidate" "$candidate" "0x$low" "0x$high")")
    if [[ $count == 2 ]]; then
      chosen=$candidate
      break
    fi
  done < <(sh -c "$search")
  [[ -n $chosen ]] && sh -c "cat $chosen/vendor $chosen/device" >/dev/null
done < "$1"
