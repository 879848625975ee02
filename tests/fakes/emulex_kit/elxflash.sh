#!/bin/sh
# A fake Emulex flash kit script (lx/elxflash.sh inside the kit archive).
#
# Files it reads and writes, in the working folder of the program that
# runs it:
#   elxflash-query.txt    printed byte for byte for /q (nothing when absent)
#   elxflash-exit-code    the exit code of an update call (default 0);
#                         "kill" makes the script kill itself with SIGKILL
#   elxflash-calls.txt    one line appended per call: the kit's label, then
#                         every argument in brackets: "kit-1 [/update]"
#   elxflash-work-seconds an update works this many seconds (default none),
#                         appending "started" to elxflash-work.txt before
#                         and "finished" after, so a cut-short update lacks
#                         "finished"
# The kit's label is the first line of kit-label beside the script.
kit_dir=$(dirname "$0")
label=$(head -n 1 "$kit_dir/kit-label" 2>/dev/null || echo unlabelled)

{
  printf '%s' "$label"
  for argument in "$@"; do printf ' [%s]' "$argument"; done
  printf '\n'
} >> elxflash-calls.txt

if [ "$1" = "/q" ]; then
  [ -f elxflash-query.txt ] && cat elxflash-query.txt
  exit 0
fi

echo "elxflash $label: flashing"
echo "elxflash $label: progress on stderr" >&2
if [ -f elxflash-work-seconds ]; then
  echo started >> elxflash-work.txt
  sleep "$(head -n 1 elxflash-work-seconds)"
  echo finished >> elxflash-work.txt
fi
code=$(head -n 1 elxflash-exit-code 2>/dev/null || echo 0)
if [ "$code" = "kill" ]; then
  kill -KILL $$
fi
exit "$code"
