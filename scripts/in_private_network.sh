#!/usr/bin/env bash
# Runs a command in a private network namespace with only a loopback
# interface, so that the servers it starts (the dev service's fixed ports)
# cannot collide with others on this machine. Falls back to running the command
# directly where no namespace can be made (say so with KESTRUNE_SHARED_NETWORK=1
# to skip the attempt).
set -euo pipefail

if [ "${KESTRUNE_IN_PRIVATE_NETWORK:-}" = 1 ]; then
  # Inside the namespace: bring up loopback, then run the command.
  ip link set lo up
  exec "$@"
fi

if [ "${KESTRUNE_SHARED_NETWORK:-}" != 1 ] && command -v unshare >/dev/null && command -v ip >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    namespace=(unshare --net)
  else
    namespace=(unshare --net --map-root-user)
  fi
  if "${namespace[@]}" true 2>/dev/null; then
    KESTRUNE_IN_PRIVATE_NETWORK=1 exec "${namespace[@]}" "$0" "$@"
  fi
fi
echo "in_private_network.sh: no private network namespace here; running on the shared network" >&2
exec "$@"
