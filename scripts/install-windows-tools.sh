#!/usr/bin/env bash
# Installs what the Windows build needs from Debian's packages when it is missing:
# the mingw-w64 cross compiler for x86-64 with the posix thread model, and wine64 to
# run the Windows test program. Quiet unless something fails; needs root (or sudo).
# Prints nothing and changes nothing when both are already there.
set -euo pipefail

packages=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || packages+=(g++-mingw-w64-x86-64-posix)
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1 || packages+=(wine64)
[ ${#packages[@]} -eq 0 ] && exit 0

exec "$(dirname "$0")/apt-install.sh" install-windows-tools "${packages[@]}"
