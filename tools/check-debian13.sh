#!/usr/bin/env bash
# The project on Debian 13 (trixie), checked on this machine. Makes once, and keeps, a Debian 13
# root in build/debian13-root with debootstrap (Debian's package, unpacked into build/ rather
# than installed) from the archive that serves this machine, as this machine's apt names it (its
# configuration is only read). The root has sudo and one user, who may use it as the first user
# of a fresh Debian machine may: the scripts then install their packages as they do for a user
# who is not root. Each run clones this checkout's HEAD into that user's home, afresh, and runs
# the README's two set-up commands there as that user, with nothing set:
#   bash tools/run.sh, then bash tools/test.sh [ARGUMENTS...]
# Usage: tools/check-debian13.sh [--release]   (--release goes to tools/test.sh)
# Needs root (debootstrap, chroot, mounts). It mounts what the builds need (proc, sys, dev,
# dev/pts, dev/shm) and unmounts everything under the root when it ends, on failure or
# interruption too. Exits non-zero on any failure. Logs: build/logs/debian13-*.log.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tools/framework.sh"

suite=trixie
rootfs="$root/build/debian13-root"
debootstrap_tree="$root/build/debootstrap"
logs="$root/build/logs"
user=user
home="/home/$user"
clone="$home/duzozod-radizaz"

[ "$(id -u)" -eq 0 ] || { fail "run as root: debootstrap, chroot and mounts need it"; exit 1; }

# Every mount below the root, deepest first, whoever made it (ours, or debootstrap's own when it
# was interrupted); lazily where something still holds it.
unmount_root() {
    findmnt -rn -o TARGET | awk -v under="$rootfs" 'index($0, under) == 1' | sort -r | while read -r mounted; do
        umount "$mounted" 2> /dev/null || umount -l "$mounted"
    done
}
# What a run that was killed outright left mounted goes first.
unmount_root
trap unmount_root EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

unpack_debootstrap() {
    local download="$debootstrap_tree.download"
    rm -rf "$download" "$debootstrap_tree"
    mkdir -p "$download"
    # apt's downloads run as the calling user, who can write to the folder. A machine whose
    # package lists were never fetched gets them first.
    local download_it=(apt-get -o APT::Sandbox::User="$(id -un)" download debootstrap)
    (cd "$download" && { "${download_it[@]}" || { apt-get update && "${download_it[@]}"; }; })
    dpkg-deb -x "$download"/debootstrap_*.deb "$debootstrap_tree"
    rm -rf "$download"
}

make_root() {
    local archive partial="$rootfs.partial"
    archive="$(debian_archive_address)" || { echo "apt names no archive for this machine's Debian suite"; return 1; }
    rm -rf --one-file-system "$partial"
    echo "Debian $suite from $archive"
    DEBOOTSTRAP_DIR="$debootstrap_tree/usr/share/debootstrap" "$debootstrap_tree/usr/sbin/debootstrap" \
        --include=sudo --keyring="$juce_debian_keyring" "$suite" "$partial" "$archive"
    chroot "$partial" useradd --create-home --shell /bin/bash --groups sudo "$user"
    echo "$user ALL=(ALL) NOPASSWD: ALL" > "$partial/etc/sudoers.d/$user"
    chmod 0440 "$partial/etc/sudoers.d/$user"
    mv "$partial" "$rootfs"
}

# /dev comes from this machine; what is mounted below it stays there (no mount made inside the
# root reaches this machine's own /dev).
mount_for_builds() {
    mount -t proc proc "$rootfs/proc"
    mount -t sysfs sysfs "$rootfs/sys"
    mount --bind /dev "$rootfs/dev"
    mount --make-rslave "$rootfs/dev"
    mount --bind /dev/pts "$rootfs/dev/pts"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$rootfs/dev/shm"
    cp /etc/resolv.conf "$rootfs/etc/resolv.conf"
}

clone_head() {
    rm -rf "$rootfs$clone"
    git clone --quiet --no-hardlinks "$root" "$rootfs$clone"
    git -C "$rootfs$clone" log -1 --format='%h %s'
    chroot "$rootfs" chown -R "$user:$user" "$clone"
}

as_user() { # command (a line for the user's login shell)
    chroot "$rootfs" runuser --login "$user" --command "$1"
}

if [ ! -d "$rootfs" ]; then
    [ -x "$debootstrap_tree/usr/sbin/debootstrap" ] \
        || run_step "Unpacking Debian's debootstrap into build/" "$logs/debian13-debootstrap.log" unpack_debootstrap
    run_step "Making a Debian 13 root in build/debian13-root (once)" "$logs/debian13-root.log" make_root
fi
say "Debian 13 root: $(cat "$rootfs/etc/debian_version") in $rootfs"
mount_for_builds
run_step "Cloning this checkout's HEAD into $clone" "$logs/debian13-clone.log" clone_head
sed 's/^/    /' "$logs/debian13-clone.log"

say "==> In the Debian 13 root, as $user: bash tools/run.sh"
as_user "cd $clone && bash tools/run.sh"
say "==> In the Debian 13 root, as $user: bash tools/test.sh $*"
as_user "cd $clone && bash tools/test.sh $(printf '%q ' "$@")"
say "Debian 13: run.sh and test.sh $* passed (the renders: $rootfs$clone/build/demo)"
