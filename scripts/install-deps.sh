#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, test and run.
# Only missing packages are installed; silent when everything is present.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config
  # sanitizer and fuzzing builds
  clang libclang-rt-14-dev
  # libraries
  zlib1g-dev libjpeg62-turbo-dev libheif-dev libblkid-dev libsqlite3-dev libpugixml-dev
  libfmt-dev libcli11-dev qt6-base-dev qt6-svg-dev
  # the disk service (UDisks2) over D-Bus for recoverer-cli
  libsystemd-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # a private D-Bus bus for the stand-in disk service
  dbus-daemon
  # independent FAT tools for cross-checks, partition tables (sfdisk), loop devices
  dosfstools mtools util-linux fdisk
  # ddrescuelog checks the maps of card images
  gddrescue
  # checking the package's desktop entries
  desktop-file-utils
  # exFAT cards mounted through FUSE, as a desktop mounts them
  exfatprogs exfat-fuse
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
