#!/bin/sh
# Makes sure that this machine has what a Makefile goal needs, and installs only what it lacks.
# With nothing missing it is silent and does not touch the network.
#
# usage, from the top folder: tools/setup.sh image|run|test
set -eu

goal=$1
libraries=build/arm64

image_packages="cmake ninja-build clang-19 lld-19 llvm-19 libc++-19-dev python3 zstd"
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

is_debian_12() {
  [ -r /etc/os-release ] && (. /etc/os-release && [ "${ID-}-${VERSION_ID-}" = debian-12 ])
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
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -qq install --no-install-recommends "$@"
}

# With package lists of its own, apt fetches another architecture's packages without root and
# without any change to the machine.
download_libraries() (
  echo "setup: downloading libzstd-dev:arm64 and libfdt-dev:arm64 into $libraries"
  mkdir -p "$libraries.download/lists/partial" "$libraries.download/cache"
  cd "$libraries.download"
  set -- -qq -o "Dir::State::Lists=$PWD/lists" -o "Dir::Cache=$PWD/cache" \
    -o APT::Architecture=arm64 -o APT::Architectures::=arm64 -o "APT::Sandbox::User=$(id -un)"
  apt-get "$@" update || true
  apt-get "$@" download libzstd-dev:arm64 libfdt-dev:arm64
  for package in ./*.deb; do dpkg -x "$package" unpacked; done
  mv unpacked ../arm64
  cd ..
  rm -rf arm64.download
)

missing=
for package in $packages; do
  is_installed "$package" || missing="$missing $package"
done

if [ -z "$missing" ] && [ -d "$libraries" ]; then exit 0; fi

if ! is_debian_12; then
  cat >&2 <<END
setup: only Debian 12 is set up automatically. On this machine:
  - install the equivalents of these Debian packages:${missing:- (none are missing)}
  - unpack Debian 12's libzstd-dev and libfdt-dev for arm64 into $libraries
  - run make again with SETUP=no
END
  exit 1
fi

[ -z "$missing" ] || install_packages $missing
[ -d "$libraries" ] || download_libraries
