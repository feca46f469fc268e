# need_packages PKG...: make sure the Debian packages are installed.  As root they are
# installed with apt-get; otherwise the script stops with the exact command to run.
need_packages() {
    local missing=() p
    for p in "$@"; do
        [[ " ${missing[*]} " == *" $p "* ]] && continue
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing ${missing[*]} ..."
        apt-get update -q
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
    else
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them with:  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

# clang_rt_package: the Debian package with the sanitizer and libFuzzer runtimes of the clang
# that is (or will be) installed: libclang-rt-<major>-dev, <major> from "clang --version", or,
# before clang is installed, from the clang-<major> that Debian's current clang package
# depends on.
clang_rt_package() {
    local major=""
    if command -v clang >/dev/null 2>&1; then
        major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
    fi
    if [ -z "$major" ]; then
        major=$(apt-cache depends clang 2>/dev/null | sed -n 's/.*Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)
    fi
    if [ -z "$major" ]; then
        echo "Cannot tell which clang version to use: install clang first (sudo apt-get install clang)" >&2
        exit 1
    fi
    echo "libclang-rt-$major-dev"
}

# What scripts/cross.sh builds and runs the other platforms with: the cross toolchains, the
# GoogleTest sources they build it from, and the emulators.
CROSS_PACKAGES="cmake make clang file googletest qemu-user g++-aarch64-linux-gnu
                g++-mingw-w64-x86-64-posix wine wine64"
