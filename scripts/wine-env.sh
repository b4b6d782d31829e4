# Sourced by the scripts that run Windows programs under wine. Sets wine (the wine64
# loader) and server, or returns non-zero when wine is missing; wine_prefix then readies
# the project's headless prefix in $wbuild/wine-prefix (created on first use) and the
# environment every wine start needs. dos turns a path of this machine into the
# Windows path wine shows for it.

find_wine() {
  wine=$(command -v wine64 || true)
  [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
  [ -n "$wine" ] || return 1
  server=$(dirname "$wine")/wineserver
  [ -x "$server" ] || server=$(command -v wineserver || echo wineserver)
}

# wine without a display, without its debug output, without offers to install Mono
# or Gecko, and with a prefix of its own that the first start creates. The .NET
# runtime needs wine's own mscoree to load its assemblies, so only the prefix's
# creation goes without it (that is what keeps the Mono installer away).
wine_prefix() {
  export WINEPREFIX=$wbuild/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mshtml=;winemenubuilder.exe="
  unset DISPLAY WAYLAND_DISPLAY
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$wbuild"
    WINEDLLOVERRIDES="mscoree=;$WINEDLLOVERRIDES" timeout 300 "$wine" wineboot --init >"$wbuild/wineboot.log" 2>&1 || {
      cat "$wbuild/wineboot.log"
      return 1
    }
    "$server" -w
  fi
}

# A Windows path for a path of this machine: wine shows the root as drive Z:.
dos() { printf 'Z:%s' "${1//\//\\}"; }
