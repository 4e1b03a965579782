#!/bin/sh
# sh OnThrowawaySystem.sh LAYERS COMMAND [ARG...]: runs COMMAND with /usr, /etc and /var on
# layers of their own over the system's, kept in LAYERS (a memory file system of a private
# mount namespace): whatever it installs, changes or removes there is gone when it ends, and
# the system, its package database and whoever else uses them meanwhile see none of it.
# Exits 77 when such layers cannot be had here (not root, no mount namespaces or overlays);
# otherwise with COMMAND's exit code.
set -eu
layers=$1
shift
[ "$(id -u)" -eq 0 ] || exit 77
command -v unshare > /dev/null || exit 77
unshare --mount --propagation private true 2> /dev/null || exit 77
mkdir -p "$layers"
exec unshare --mount --propagation private sh -c '
  layers=$1
  shift
  mount -t tmpfs zel-layers "$layers" || exit 77
  for d in usr etc var; do
    mkdir "$layers/$d" "$layers/$d.work"
    mount -t overlay "zel-$d" -o "lowerdir=/$d,upperdir=$layers/$d,workdir=$layers/$d.work" "/$d" || exit 77
  done
  exec "$@"
' sh "$layers" "$@"
