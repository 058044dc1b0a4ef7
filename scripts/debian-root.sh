#!/usr/bin/env bash
# A Debian 11 (bullseye) root with its g++ 10, CMake and make: the shipped
# binaries are built against its glibc 2.31 and libstdc++ so that they load on
# every glibc from 2.28 on; its aarch64 cross compiler (g++-aarch64-linux-gnu,
# also g++ 10, with glibc 2.31's arm64 libraries) builds the arm64 one, and
# those libraries run the arm64 Node.js under qemu-aarch64. Made once with
# debootstrap into a cache outside the clone; later runs print the path and
# do nothing else.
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
# Packages added to a made root with apt, in place: others may be building in
# the root meanwhile, and these touch nothing of what they use. Bump the
# stamp when the list changes.
extras=(g++-aarch64-linux-gnu libstdc++6-arm64-cross)
extras_stamp="${extras[*]} v1"

ready() {
  [ "$(cat "$root/.hostprobe-root" 2>/dev/null)" = "$stamp" ] &&
    [ "$(cat "$root/.hostprobe-extras" 2>/dev/null)" = "$extras_stamp" ]
}

if ready; then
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
if ready; then
  echo "$root"
  exit 0
fi

if [ "$(cat "$root/.hostprobe-root" 2>/dev/null)" != "$stamp" ]; then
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
fi

# apt-get installs or finds the extras; its stamp goes last, so an
# interrupted install is simply done again.
echo "debian-root: installing ${extras[*]} into $root (once)" >&2
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C DEBIAN_FRONTEND=noninteractive \
  sh -c 'apt-get -o APT::Sandbox::User=root update -qq && apt-get -o APT::Sandbox::User=root install -y -qq --no-install-recommends "$@"' sh "${extras[@]}" >&2
echo "$extras_stamp" >"$root/.hostprobe-extras"
echo "$root"
