#!/bin/sh
# Runs packaging/release_files.sh in a scratch tree of version 2.0.0 whose build/ and parent
# directory hold the release files of that version and those that version 1.9.0 left there:
# SHA256SUMS must list exactly the files of 2.0.0, in byte order, with their sums, the .deb
# taken from where dpkg-buildpackage leaves it (../) and from build/debian/. A release file
# that is missing, or a .deb found twice with different bytes, fails with a message and
# gathers nothing.
# Usage: release_files_check.sh RELEASE_FILES_SCRIPT
set -u
script=$1
scratch=$(mktemp -d) || { echo "no scratch directory can be made in ${TMPDIR:-/tmp}" >&2; exit 1; }
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/korvante
status=0
archs="aarch64 armhf i686 s390x x86_64"
mkdir -p "$tree/packaging" "$tree/build/windows-release" "$tree/build/debian"
for arch in $archs; do mkdir "$tree/build/linux-$arch"; done
cp "$script" "$tree/packaging/release_files.sh"
echo 'project(korvante VERSION 2.0.0 LANGUAGES CXX' >"$tree/CMakeLists.txt"

# expect_failure CASE MESSAGE: the script fails with exactly MESSAGE and gathers nothing.
expect_failure() {
  if out=$(sh "$tree/packaging/release_files.sh" 2>&1); then
    printf '%s: exit status 0 and:\n%s\n' "$1" "$out" >&2
    status=1
  elif [ "$out" != "$2" ]; then
    printf '%s: printed\n%s\nexpected\n%s\n' "$1" "$out" "$2" >&2
    status=1
  fi
  if [ -e "$tree/build/release-files" ]; then
    echo "$1: build/release-files was made" >&2
    status=1
  fi
}
missing_archive() {
  echo "release_files: build/linux-$1/korvante-2.0.0-linux-$1.tar.gz is missing (cmake --workflow --preset linux-$1)"
}
missing_zip="release_files: build/windows-release/korvante-2.0.0-windows-x86_64.zip is missing (cmake --preset windows-release && cmake --build --preset windows-release --target windows_zip)"
missing_deb="release_files: korvante_2.0.0_ARCH.deb in ../ or build/debian/ is missing (dpkg-buildpackage -us -uc)"

expect_failure "with nothing built" "$(for arch in $archs; do missing_archive "$arch"; done)
$missing_zip
$missing_deb"

# Every release file of both versions, a .deb of 2.0.0 in both places with the same bytes,
# and names that only look like this version's.
for version in 1.9.0 2.0.0; do
  for arch in $archs; do
    file=build/linux-$arch/korvante-$version-linux-$arch.tar.gz
    echo "$file" >"$tree/$file"
  done
  echo "zip $version" >"$tree/build/windows-release/korvante-$version-windows-x86_64.zip"
  echo "deb $version" >"$tree/build/debian/korvante_${version}_amd64.deb"
  echo "deb $version" >"$scratch/korvante_${version}_amd64.deb"
done
echo "debug symbols" >"$scratch/korvante-dbgsym_2.0.0_amd64.deb"
echo "a revision" >"$tree/build/debian/korvante_2.0.0-2_amd64.deb"
echo "another version" >"$tree/build/debian/korvante_2.0.01_amd64.deb"
echo "another version" >"$scratch/korvante_2.0.01_amd64.deb"
rm "$tree/build/linux-s390x/korvante-2.0.0-linux-s390x.tar.gz"
rm "$tree/build/windows-release/korvante-2.0.0-windows-x86_64.zip"
expect_failure "without the s390x archive and the ZIP" "$(missing_archive s390x)
$missing_zip"
echo build/linux-s390x/korvante-2.0.0-linux-s390x.tar.gz >"$tree/build/linux-s390x/korvante-2.0.0-linux-s390x.tar.gz"
echo "zip 2.0.0" >"$tree/build/windows-release/korvante-2.0.0-windows-x86_64.zip"
# The arm64 .deb only in ../, as dpkg-buildpackage leaves it; the revision only in build/debian/.
echo "arm64, from dpkg-buildpackage" >"$scratch/korvante_2.0.0_arm64.deb"

expected=$(for file in build/linux-aarch64/korvante-2.0.0-linux-aarch64.tar.gz \
  build/linux-armhf/korvante-2.0.0-linux-armhf.tar.gz build/linux-i686/korvante-2.0.0-linux-i686.tar.gz \
  build/linux-s390x/korvante-2.0.0-linux-s390x.tar.gz build/linux-x86_64/korvante-2.0.0-linux-x86_64.tar.gz \
  build/windows-release/korvante-2.0.0-windows-x86_64.zip build/debian/korvante_2.0.0-2_amd64.deb \
  ../korvante_2.0.0_amd64.deb ../korvante_2.0.0_arm64.deb; do
  echo "$(sha256sum <"$tree/$file" | cut -d' ' -f1)  $(basename "$file")"
done | LC_ALL=C sort -k2)
if ! out=$(sh "$tree/packaging/release_files.sh" 2>&1); then
  echo "release_files.sh failed: $out" >&2
  status=1
fi
if [ "$(cat "$tree/build/release-files/SHA256SUMS")" != "$expected" ]; then
  printf 'SHA256SUMS:\n%s\nexpected:\n%s\n' "$(cat "$tree/build/release-files/SHA256SUMS")" \
    "$expected" >&2
  status=1
fi
[ "$out" = "$expected" ] || { printf 'printed:\n%s\n' "$out" >&2; status=1; }

# The same name with other bytes in ../ than in build/debian/.
rm -rf "$tree/build/release-files"
echo "rebuilt since" >"$scratch/korvante_2.0.0_amd64.deb"
expect_failure "two different .debs of one name" \
  "release_files: two different korvante_2.0.0_amd64.deb, in ../ and in build/debian/"
exit $status
