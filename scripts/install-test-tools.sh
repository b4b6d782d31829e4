#!/usr/bin/env bash
# Installs what the tests use beside the build when it is missing: libcrypto's headers
# (Debian's libssl-dev), which the SHA-256 tests take as an independent oracle, and
# the tools the metadata tests make their changes with: setcap (libcap2-bin), setfacl
# (acl) and setfattr (attr). Quiet unless something fails; needs root (or sudo).
# Prints nothing and changes nothing when it is all there. Without them those tests
# skip what they cannot do.
set -euo pipefail

packages=()
[ -f /usr/include/openssl/sha.h ] || packages+=(libssl-dev)
command -v setcap >/dev/null 2>&1 || [ -x /usr/sbin/setcap ] || [ -x /sbin/setcap ] || packages+=(libcap2-bin)
command -v setfacl >/dev/null 2>&1 || packages+=(acl)
command -v setfattr >/dev/null 2>&1 || packages+=(attr)
[ ${#packages[@]} -eq 0 ] && exit 0
command -v apt-get >/dev/null 2>&1 || { echo "install-test-tools: no apt-get to install ${packages[*]}" >&2; exit 1; }

exec "$(dirname "$0")/apt-install.sh" install-test-tools "${packages[@]}"
