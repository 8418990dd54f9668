#!/usr/bin/env bash
# Runs a command in a private network namespace with only a loopback
# interface, so that the servers it starts (the dev service's fixed ports)
# cannot collide with others on this machine. Every call makes a namespace of
# its own, also when called inside one an earlier call made: each end-to-end
# test runs its command through this script, so tests running at the same
# time (ctest -j) never share a port, even when the whole ctest run is itself
# in a namespace. The command sees KESTRUNE_IN_PRIVATE_NETWORK=1.
#
# Falls back to running the command directly, on the shared network and
# without that variable, where no namespace can be made (say so with
# KESTRUNE_SHARED_NETWORK=1 to skip the attempt); end-to-end tests must then
# run one at a time. `in_private_network.sh --check` exits 0 when a namespace
# can be made here and 1 when not.
set -euo pipefail

if [ "${1:-}" = "--inside-private-network" ]; then
  # Inside the new namespace: bring up loopback, then run the command.
  shift
  ip link set lo up
  export KESTRUNE_IN_PRIVATE_NETWORK=1
  exec "$@"
fi

namespace=()
if [ "${KESTRUNE_SHARED_NETWORK:-}" != 1 ] && command -v unshare >/dev/null && command -v ip >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    namespace=(unshare --net)
  else
    namespace=(unshare --net --map-root-user)
  fi
  if ! "${namespace[@]}" true 2>/dev/null; then
    namespace=()
  fi
fi

if [ "${1:-}" = "--check" ]; then
  [ "${#namespace[@]}" -gt 0 ]
  exit
fi
if [ "${#namespace[@]}" -gt 0 ]; then
  exec "${namespace[@]}" "$0" --inside-private-network "$@"
fi
echo "in_private_network.sh: no private network namespace here; running on the shared network" >&2
unset KESTRUNE_IN_PRIVATE_NETWORK
exec "$@"
