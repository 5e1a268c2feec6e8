# Sourced by tools/package.sh and tools/check-arm64.sh: makes, once, a folder under build/ that
# holds Debian's arm64 packages of this machine's own release with everything they depend on,
# unpacked and recorded as installed in the folder's own dpkg database. The machine's apt and dpkg
# set-up is only read: apt works on a private state folder (its sources are the Debian suites that
# the machine's apt names, for arm64), and nothing is written outside the folder. The packages'
# maintainer scripts are arm64 programs and are not run: such a folder is what Debian's cross
# compiler builds against and what user-mode emulation runs arm64 programs in
# (qemu-aarch64-static -L FOLDER PROGRAM), not a system to boot or chroot into.
# May use: tools/steps.sh, tools/framework.sh (private_apt, the archive keyring), apt-get, dpkg-deb,
# dpkg, tar.

# A root is made beside its place (apt's private state and the packages in ROOT.download, the
# unpacking in ROOT.partial) and moved there once complete, with this file naming the packages
# asked for.
arm64_root_stamp=var/lib/dpkg/made-for-these-packages

# The machine's own Debian suites (the release, its updates and security updates), as its apt
# names them, in sources.list form for arm64.
arm64_sources() {
    local codename
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    [ -n "$codename" ] || { echo "this machine names no Debian release" >&2; return 1; }
    apt-get indextargets --no-release-info --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' 2> /dev/null \
        | awk -v release="$codename" -v keyring="$juce_debian_keyring" '
            $1 == "deb" && $4 == "main" && ($3 == release || $3 == release "-updates" || $3 == release "-security") {
                print "deb [arch=arm64 signed-by=" keyring "] " $2 " " $3 " main"
            }' | sort -u | grep .
}

# apt on the private state folder (tools/framework.sh), resolving for arm64 alone from an empty
# database of installed packages.
arm64_apt() { # state-folder apt-get arguments...
    local state="$1"
    shift
    private_apt "$state" -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts=/dev/null \
        -o "Dir::State=$state/state" -o "Dir::State::status=$state/state/status" -o "Dir::Log=$state/log" \
        -o APT::Architecture=arm64 -o APT::Architectures=arm64 -o APT::Install-Recommends=false "$@"
}

# Unpacks one package into the root and records it as dpkg does: its control fields with an
# installed status, its file list and the control files that tools read (the libraries' shlibs
# and symbols, which dpkg-shlibdeps takes the dependencies from).
record_package() { # root package.deb file-list-prefix
    local root="$1" deb="$2" prefix="$3" admin="$1/var/lib/dpkg"
    local name key control file
    name="$(dpkg-deb --field "$deb" Package)"
    key="$name"
    [ "$(dpkg-deb --field "$deb" Multi-Arch)" = same ] && key="$name:$(dpkg-deb --field "$deb" Architecture)"
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$root" --keep-directory-symlink
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's#^\./#/#' -e 's#/$##' -e 's#^$#/.#' \
        | sed "s#^/#$prefix/#" > "$admin/info/$key.list"
    control="$(mktemp -d -p "$(dirname "$root")")"
    dpkg-deb --control "$deb" "$control"
    for file in shlibs symbols md5sums; do
        [ -f "$control/$file" ] && cp "$control/$file" "$admin/info/$key.$file"
    done
    rm -rf "$control"
    dpkg-deb --field "$deb" | awk 'NR == 1 { print; print "Status: install ok installed"; next } { print }' >> "$admin/status"
    echo >> "$admin/status"
}

# Symbolic links to absolute paths are made relative, so that they stay inside the root when a
# program follows them on this machine (qemu-user does, to find the dynamic loader).
keep_links_inside() { # root
    local link target
    find "$1" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
        target="$(readlink "$link")"
        ln -sfn "$(realpath --relative-to="$(dirname "$link")" -m "$1$target")" "$link"
    done
}

make_arm64_root_now() { # root file-list-prefix packages...
    local root="$1" prefix="$2" work="$1.download" partial="$1.partial" sources
    shift 2
    rm -rf "$work" "$partial"
    mkdir -p "$work/state" "$work/log"
    : > "$work/state/status"
    sources="$(arm64_sources)" || { echo "apt names no Debian suite for this machine"; return 1; }
    echo "$sources" > "$work/sources.list"
    sed 's/^/Source: /' "$work/sources.list"
    arm64_apt "$work" update
    arm64_apt "$work" install --download-only --yes "$@"
    # The layout of a Debian root since Debian 12: /bin, /lib and /sbin are links into /usr.
    mkdir -p "$partial/usr/bin" "$partial/usr/lib" "$partial/usr/sbin" "$partial/var/lib/dpkg/info" \
             "$partial/var/lib/dpkg/updates" "$partial/var/lib/dpkg/triggers" "$partial/etc"
    ln -s usr/bin "$partial/bin"
    ln -s usr/lib "$partial/lib"
    ln -s usr/sbin "$partial/sbin"
    : > "$partial/var/lib/dpkg/status"
    # The database's layout since multiarch: arm64 is foreign to this machine's dpkg, and the
    # files of a package like libc6:arm64 are listed under that name.
    echo arm64 > "$partial/var/lib/dpkg/arch"
    echo 1 > "$partial/var/lib/dpkg/info/format"
    local deb count=0
    for deb in "$work"/cache/archives/*.deb; do
        record_package "$partial" "$deb" "${prefix:+$root}"
        count=$((count + 1))
    done
    keep_links_inside "$partial"
    echo "$count packages unpacked and recorded"
    printf '%s\n' "${prefix:+$root}" "$@" > "$partial/$arm64_root_stamp"
    rm -rf "$work"
    rm -rf "$root"
    mv "$partial" "$root"
}

# Makes the root unless it holds these packages already (a change to the list makes it anew). The
# stamp's first line is the root's folder where the file lists name it, else empty.
#   prepare_arm64_root <root> <title> [--lists-name-this-machine] <packages>...
# --lists-name-this-machine: the file lists name each file where it is on this machine (the root's
# folder before its path), for dpkg-shlibdeps, which looks the cross-built libraries up there;
# otherwise they name it as the root sees it, for dpkg --root.
prepare_arm64_root() {
    local root="$1" title="$2" prefix=""
    shift 2
    if [ "${1:-}" = --lists-name-this-machine ]; then
        prefix=yes
        shift
    fi
    # base-files says which Debian release the root is (/etc/os-release), as the package's
    # version does for a cross build.
    set -- base-files "$@"
    # Lists that name the root's folder are remade when the checkout has moved.
    if [ -f "$root/$arm64_root_stamp" ] &&
       [ "$(cat "$root/$arm64_root_stamp")" = "$(printf '%s\n' "${prefix:+$root}" "$@")" ]; then
        say "$title: made earlier, in ${root#"$steps_root"/}"
        return 0
    fi
    run_step "$title: arm64 packages into ${root#"$steps_root"/} (once)" \
        "$steps_root/build/logs/$(basename "$root").log" make_arm64_root_now "$root" "$prefix" "$@"
}

# xsimd is header-only and the same for every processor: a cross build takes this machine's
# headers alone, from a folder that holds nothing else (not the rest of the include folder, whose
# C library headers are this processor's). Prints the folder.
xsimd_headers_folder() { # folder
    mkdir -p "$1"
    ln -sfn "$(dirname "$(dpkg -L libxsimd-dev | grep '/xsimd/xsimd.hpp$')")" "$1/xsimd"
    echo "$1"
}
