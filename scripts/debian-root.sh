#!/usr/bin/env bash
# A Debian 11 (bullseye) root with its g++ 10, CMake and make: the shipped
# binary is built against its glibc 2.31 and libstdc++ so that it loads on
# every glibc from 2.28 on. Made once with debootstrap into a cache outside
# the clone; later runs print the path and do nothing else.
#
#   bash scripts/debian-root.sh     prints the root's path, making it if needed
#
# Needs root and debootstrap (apt-get install debootstrap).
set -euo pipefail

cache="${XDG_CACHE_HOME:-$HOME/.cache}/hostprobe"
root="$cache/debian11-root"
# debootstrap takes its own default mirror unless DEBIAN_MIRROR names one.
mirror=(${DEBIAN_MIRROR:+"$DEBIAN_MIRROR"})
# Bump when the package list changes so that an old root is not reused.
stamp="bullseye minbase g++ cmake make v1"

if [ "$(cat "$root/.hostprobe-root" 2>/dev/null)" = "$stamp" ]; then
  echo "$root"
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  echo "debian-root: making the Debian 11 root needs root (debootstrap, chroot)" >&2
  exit 1
fi
command -v debootstrap >/dev/null || { echo "debian-root: debootstrap is not installed (apt-get install debootstrap)" >&2; exit 1; }

mkdir -p "$cache"
exec 9>"$cache/.debian11-root.lock"
flock 9
# Another run may have made it while this one waited for the lock.
if [ "$(cat "$root/.hostprobe-root" 2>/dev/null)" = "$stamp" ]; then
  echo "$root"
  exit 0
fi

# debootstrap into a fresh folder, renamed into place only when complete, so
# that an interrupted run never leaves a half-made root where the cache looks.
scratch="$(mktemp -d "$cache/.debian11-root.XXXXXX")"
trap 'rm -rf --one-file-system "$scratch"' EXIT
echo "debian-root: debootstrap bullseye into $scratch (a few minutes, once)" >&2
debootstrap --variant=minbase --include=g++,cmake,make bullseye "$scratch" "${mirror[@]}" >&2
echo "$stamp" >"$scratch/.hostprobe-root"
rm -rf --one-file-system "$root"
mv "$scratch" "$root"
trap - EXIT
echo "$root"
