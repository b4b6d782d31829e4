#!/usr/bin/env bash
# Installs what the native tests use beside the build when it is missing: libcrypto's
# headers (Debian's libssl-dev), which the SHA-256 tests take as an independent
# oracle. Quiet unless something fails; needs root (or sudo). Prints nothing and
# changes nothing when it is already there. Without it those tests skip.
set -euo pipefail

packages=()
[ -f /usr/include/openssl/sha.h ] || packages+=(libssl-dev)
[ ${#packages[@]} -eq 0 ] && exit 0
command -v apt-get >/dev/null 2>&1 || { echo "install-test-tools: no apt-get to install ${packages[*]}" >&2; exit 1; }

exec "$(dirname "$0")/apt-install.sh" install-test-tools "${packages[@]}"
