#!/usr/bin/env bash
# Fetches Debian 11's C library, libxml2 and what they load (glibc 2.31,
# the C++ runtime of GCC 10) from Debian's package registry into FOLDER,
# unpacked, without installing anything on this machine: a private apt
# configuration (its own sources list, state and cache under FOLDER),
# `apt-get download` and `dpkg-deb -x`. A second call finds it there.
#
#   tools/release/old_runtime.sh FOLDER
#
# Prints the command that runs an executable under that runtime, through
# its own loader (the unpacked lib64 link points outside FOLDER):
#   FOLDER/root/lib/x86_64-linux-gnu/ld-2.31.so --library-path LIBS
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: old_runtime.sh FOLDER" >&2
  exit 2
fi
folder=$(realpath -m "$1")
root=$folder/root
loader=$root/lib/x86_64-linux-gnu/ld-2.31.so
libraries=$root/lib/x86_64-linux-gnu:$root/usr/lib/x86_64-linux-gnu
packages=(libc6 libxml2 libicu67 liblzma5 zlib1g libstdc++6 libgcc-s1 gcc-10-base libcrypt1)

mkdir -p "$folder"
exec 9>"$folder/.lock"
flock 9  # tests fetching at once share one download
if [[ ! -e $folder/complete ]]; then
  rm -rf "$folder/apt" "$folder/debs" "$root"
  mkdir -p "$folder/apt/lists/partial" "$folder/apt/cache/archives/partial" "$folder/debs" "$root"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bullseye main" \
    >"$folder/apt/sources.list"
  : >"$folder/apt/status"
  apt_options=(-o "Dir::Etc::SourceList=$folder/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
               -o "Dir::State=$folder/apt" -o "Dir::State::status=$folder/apt/status"
               -o "Dir::Cache=$folder/apt/cache" -o APT::Architecture=amd64 -o Debug::NoLocking=1
               -o APT::Sandbox::User=root -o Acquire::Retries=3)
  apt-get "${apt_options[@]}" -qq update >&2
  (cd "$folder/debs" && apt-get "${apt_options[@]}" -qq download "${packages[@]}" >&2)
  for deb in "$folder"/debs/*.deb; do dpkg-deb -x "$deb" "$root"; done
  [[ -x $loader ]] || { echo "old_runtime.sh: no loader at $loader" >&2; exit 1; }
  touch "$folder/complete"
fi
echo "$loader --library-path $libraries"
