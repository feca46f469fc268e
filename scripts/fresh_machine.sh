#!/usr/bin/env bash
# The README's test command on a fresh Debian machine: a minimal Debian 12 (bookworm) root made
# with debootstrap (minbase, with git and ca-certificates only), the repository cloned into it
# at its committed HEAD, and bash scripts/test.sh run there as root in a chroot, pinned to two
# cores (taskset -c 0,1; FRESH_CORES=LIST for others), so that every package the test command
# needs must be installed by it.
# Prints the time of the root's making, of the clone and of the test command, whose own table
# gives each of its stages.  Too slow to be part of the test command itself: run it whenever
# the install steps change.
#   scripts/fresh_machine.sh [REPOSITORY]     (default: this checkout)
# Needs root and debootstrap (installed when missing).  FRESH_ROOT=DIR makes the root in DIR
# (default: a new folder under /var/tmp), FRESH_KEEP=1 leaves it there afterwards.  The
# mounts it makes for the chroot (/proc, /sys, /dev) are undone on every exit.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
[ "$(id -u)" -eq 0 ] || { echo "fresh_machine.sh: run as root (debootstrap and chroot need it)" >&2; exit 1; }
need_packages debootstrap
repo=$(cd "${1:-.}" && pwd)
root=${FRESH_ROOT:-$(mktemp -d /var/tmp/fresh-machine.XXXXXX)}
mkdir -p "$root"
root=$(cd "$root" && pwd)
[ "$root" != / ] || { echo "fresh_machine.sh: refusing to use / as the root" >&2; exit 1; }

mounts=()
cleanup() {
    local pid i
    # Processes the test command left inside the root (a wine server, say) hold the mounts.
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] && kill "$pid" 2>/dev/null || true
    done
    sleep 1
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount -R "${mounts[i]}" 2>/dev/null || umount -R -l "${mounts[i]}" || true
    done
    if [ "${FRESH_KEEP:-0}" != 1 ]; then
        if grep -q " $root/" /proc/mounts; then
            echo "fresh_machine.sh: $root still has mounts; left in place" >&2
        else
            rm -rf --one-file-system "$root"
        fi
    else
        echo "fresh_machine.sh: the root is kept in $root"
    fi
}
trap cleanup EXIT
trap "exit 130" INT TERM

t0=$(date +%s)
echo "== debootstrap: Debian bookworm, minbase, with git and ca-certificates, into $root"
debootstrap --variant=minbase --include=git,ca-certificates bookworm "$root" >"$root.debootstrap.log" 2>&1 ||
    { tail -n 30 "$root.debootstrap.log" >&2; exit 1; }
rm -f "$root.debootstrap.log"
t1=$(date +%s)

echo "== the repository at its committed HEAD, cloned into /root/project"
git clone -q "$repo" "$root/root/project"
t2=$(date +%s)

cp /etc/resolv.conf "$root/etc/resolv.conf"
for m in proc sys dev; do
    mkdir -p "$root/$m"
done
mount -t proc proc "$root/proc"; mounts+=("$root/proc")
mount -t sysfs sysfs "$root/sys"; mounts+=("$root/sys")
mount --rbind /dev "$root/dev"; mounts+=("$root/dev")
mount --make-rslave "$root/dev"

cores=${FRESH_CORES:-0,1}
echo "== bash scripts/test.sh, as root in the chroot, on cores $cores"
status=0
taskset -c "$cores" chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c 'cd /root/project && bash scripts/test.sh' </dev/null || status=$?
t3=$(date +%s)

echo "== fresh machine (seconds)"
printf '%6d  the root (debootstrap)\n%6d  the clone\n%6d  the test command (exit status %d)\n' \
    $((t1 - t0)) $((t2 - t1)) $((t3 - t2)) "$status"
exit $status
