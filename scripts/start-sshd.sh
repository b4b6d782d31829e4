#!/usr/bin/env bash
# Starts an OpenSSH server for the remoting tests: on 127.0.0.1 on a free port, with a
# host key and a user key made for this run in the folder given as the one argument,
# letting in only the current user with that key, and with a "powershell" subsystem
# that runs the local pwsh (scripts/install-host.sh) with the module folder given as
# the second argument on its module path. Prints "<port> <pid>" once the server
# accepts connections; the caller stops it by that process id. Fails with one line on
# stderr when it cannot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
modules=$2
sshd=/usr/sbin/sshd
[ -x "$sshd" ] || { echo "no OpenSSH server at $sshd" >&2; exit 1; }
command -v ssh-keygen >/dev/null 2>&1 || { echo "no ssh-keygen" >&2; exit 1; }
dotnet=$(command -v dotnet) || { echo "no dotnet for the pwsh subsystem" >&2; exit 1; }
pwsh_dll=$("$root/scripts/install-host.sh")

mkdir -p "$dir"
chmod 700 "$dir"
rm -f "$dir/host_key" "$dir/host_key.pub" "$dir/user_key" "$dir/user_key.pub"
ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$dir/user_key"
cp "$dir/user_key.pub" "$dir/authorized_keys"
chmod 600 "$dir/authorized_keys"

# sshd runs the subsystem through the user's shell, without this environment.
cat >"$dir/pwsh-subsystem" <<SCRIPT
#!/bin/sh
export PSModulePath='$modules'
export DOTNET_ROOT='${DOTNET_ROOT:-$(dirname "$(readlink -f "$dotnet")")}'
export POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off
exec '$dotnet' '$pwsh_dll' -sshs -NoLogo -NoProfile
SCRIPT
chmod 755 "$dir/pwsh-subsystem"

# The privilege separation directory sshd insists on when it runs as root.
[ "$(id -u)" -ne 0 ] || mkdir -p /run/sshd

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

for attempt in 1 2 3 4 5 6 7 8 9 10; do
  port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
  listening "$port" && continue
  cat >"$dir/sshd_config" <<CONFIG
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_key
PidFile none
AuthorizedKeysFile $dir/authorized_keys
AllowUsers $(id -un)
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
Subsystem powershell $dir/pwsh-subsystem
CONFIG
  "$sshd" -D -e -f "$dir/sshd_config" >>"$dir/sshd.log" 2>&1 &
  pid=$!
  for _ in $(seq 50); do
    if listening "$port"; then
      echo "$port $pid"
      exit 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done
echo "sshd did not start: $(tail -n 1 "$dir/sshd.log" 2>/dev/null)" >&2
exit 1
