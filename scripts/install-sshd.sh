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

"$(dirname "$0")/apt-install.sh" install-sshd "${packages[@]}"
