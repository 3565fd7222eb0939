#!/bin/sh
# Makes sure that this machine has what a Makefile goal needs, and installs only what it lacks.
# It removes no package. With nothing missing it is silent and does not touch the network.
#
# usage, from the top folder: tools/setup.sh image|run|test
set -eu

goal=$1
libraries=build/arm64
# libc++ is unpacked, not installed: its package conflicts with every other version of it.
cxx_headers=build/libc++

image_packages="cmake ninja-build clang-19 lld-19 llvm-19 python3 zstd"
run_packages="$image_packages qemu-system-arm qemu-efi-aarch64"
test_packages="$run_packages clang-format-19 clang-tidy-19 libclang-rt-19-dev libgtest-dev
  libgmock-dev libzstd-dev libfdt-dev python3-pytest python3-pefile sbsigntool openssl u-boot-qemu
  seabios swtpm mtools fdisk"

case $goal in
  image) packages="$image_packages ${SIGN_KEY:+sbsigntool}" ;;
  run) packages=$run_packages ;;
  test) packages=$test_packages ;;
  *) echo "setup: unknown goal '$goal'" >&2; exit 2 ;;
esac

is_supported_system() {
  [ -r /etc/os-release ] && (. /etc/os-release && echo "${ID-}-${VERSION_ID-}") |
    grep -qxE 'debian-(12|13)'
}

is_installed() {
  dpkg-query --show --showformat='${db:Status-Status}\n' "$1" 2>/dev/null | grep -qx installed
}

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  echo "setup: installing the missing packages: $*"
  # An unrelated package source may be out of order; the installation fails if it matters.
  as_root apt-get -qq update || true
  set -- install --no-install-recommends "$@"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -qq --no-remove "$@" && return
  conflicts=$(apt-get --simulate "$@" 2>/dev/null | awk '$1 == "Remv" { printf " %s", $2 }')
  [ -z "$conflicts" ] || echo "setup: stopped, because apt would have to remove:$conflicts" >&2
  exit 1
}

# download FOLDER PACKAGES. With package lists of its own, apt fetches another architecture's
# packages without root and without any change to the machine.
download() (
  folder=$PWD/$1 names=$2
  echo "setup: downloading $names into $1"
  mkdir -p "$folder.download/lists/partial" "$folder.download/cache"
  cd "$folder.download"
  set -- -qq -o "Dir::State::Lists=$PWD/lists" -o "Dir::Cache=$PWD/cache" \
    -o APT::Architecture=arm64 -o APT::Architectures::=arm64 -o "APT::Sandbox::User=$(id -un)"
  apt-get "$@" update || true
  apt-get "$@" download $names
  for package in ./*.deb; do dpkg -x "$package" unpacked; done
  mv unpacked "$folder"
  cd ..
  rm -rf "$folder.download"
)

missing=
for package in $packages; do
  is_installed "$package" || missing="$missing $package"
done

if [ -z "$missing" ] && [ -d "$libraries" ] && [ -d "$cxx_headers" ]; then exit 0; fi

if ! is_supported_system; then
  cat >&2 <<END
setup: only Debian 12 and 13 are set up automatically. On this machine:
  - install the equivalents of these Debian packages:${missing:- (none are missing)}
  - unpack Debian's libzstd-dev and libfdt-dev for arm64 into $libraries
  - unpack Debian's libc++-19-dev for arm64 into $cxx_headers
  - run make again with SETUP=no
END
  exit 1
fi

[ -z "$missing" ] || install_packages $missing
[ -d "$libraries" ] || download "$libraries" "libzstd-dev:arm64 libfdt-dev:arm64"
[ -d "$cxx_headers" ] || download "$cxx_headers" libc++-19-dev:arm64
