#!/usr/bin/env bash
# Installs Debian packages for the project's scripts: apt-get as root, or through sudo
# without a password prompt. Usage: apt-install.sh NAME PACKAGE...; NAME starts the
# error lines. Quiet unless something fails, then shows apt's output and exits 1.
set -euo pipefail
name=$1
shift
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "$name: root is needed to install $*" >&2; exit 1; }
  sudo=(sudo -n)
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
export DEBIAN_FRONTEND=noninteractive
if ! { "${sudo[@]}" apt-get update -q && "${sudo[@]}" apt-get install -y -q --no-install-recommends "$@"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "$name: could not install $*" >&2
  exit 1
fi
