#!/usr/bin/env bash
# Proves the README's commands on a freshly installed Debian 12: a minimal bookworm
# root (debootstrap) holding only ca-certificates, git and sudo, a clean clone of this
# repository's committed main inside it, and then, inside it, only what the README
# says to run. Whatever a developer's machine happens to have cannot help.
#
#   tools/check-fresh-machine.sh [COMMAND] [ROOT]    COMMAND: ./test.sh (default) or ./run.sh
#
# Needs root (debootstrap, chroot and mounts). Takes as long as a first build.
set -euo pipefail
command="${1:-./test.sh}"
root="${2:-/var/tmp/morvantis-fresh-root}"
repository="$(cd "$(dirname "$0")/.." && pwd)"
mirror="http://deb.debian.org/debian"

if ! command -v debootstrap > /dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
fi

cleanup() {
    for mount in dev/shm dev/pts dev proc sys; do
        mountpoint -q "$root/$mount" && umount -l "$root/$mount"
    done
}
trap cleanup EXIT

rm -rf "$root"
debootstrap --variant=minbase --include=ca-certificates,git,sudo bookworm "$root" "$mirror"
cat > "$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
cp /etc/resolv.conf "$root/etc/resolv.conf"

mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs tmpfs "$root/dev/shm"

git clone --quiet "$repository" "$root/root/morvantis-synth"
start=$(date +%s)
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    bash -c "cd /root/morvantis-synth && $command"
echo "$command passed in a fresh Debian 12 root in $(( $(date +%s) - start )) s"
