#!/usr/bin/env bash
# Installs Debian's OpenSSH server when it is missing, for the remoting tests that run
# pwsh sessions against a server on the loopback interface. Quiet unless something
# fails; needs root (or sudo). Changes nothing when sshd is already there.
set -euo pipefail

packages=()
[ -x /usr/sbin/sshd ] || packages+=(openssh-server)
command -v ssh >/dev/null 2>&1 || packages+=(openssh-client)
command -v ssh-keygen >/dev/null 2>&1 || packages+=(openssh-client)
[ ${#packages[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "install-sshd: root is needed to install ${packages[*]}" >&2; exit 1; }
  sudo=(sudo -n)
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
export DEBIAN_FRONTEND=noninteractive
if ! { "${sudo[@]}" apt-get update -q && "${sudo[@]}" apt-get install -y -q --no-install-recommends "${packages[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-sshd: could not install ${packages[*]}" >&2
  exit 1
fi
