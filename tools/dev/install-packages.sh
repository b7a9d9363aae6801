#!/usr/bin/env bash
# Installs the Debian packages listed in the given files (one per line, '#' comments) that are
# missing, as root or through sudo. A name with an architecture (libfoo-dev:arm64) adds that
# architecture to dpkg first. Usage: tools/dev/install-packages.sh LIST...
set -euo pipefail

wanted=()
for list in "$@"; do
  mapfile -t -O "${#wanted[@]}" wanted < <(grep -Ev '^\s*(#|$)' "$list")
done
missing=()
architectures=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
    if [[ "$package" == *:* ]]; then
      architectures+=("${package##*:}")
    fi
  fi
done
((${#missing[@]})) || exit 0

echo "install-packages: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
native="$(dpkg --print-architecture)"
for architecture in $(printf '%s\n' "${architectures[@]}" | sort -u); do
  if [ "$architecture" != "$native" ] &&
    ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    $sudo dpkg --add-architecture "$architecture"
  fi
done
$sudo apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  -o DPkg::Lock::Timeout=900 "${missing[@]}"
