#!/bin/sh
# packaging/release_files.sh [DIRECTORY]
#
# Gathers the release files that the builds of this tree made into DIRECTORY (default
# build/release-files), with SHA256SUMS over them: the Linux archive of each linux-ARCH preset
# (build/linux-ARCH/), the Windows ZIP of the windows-release preset's windows_zip target, and
# the .deb, which dpkg-buildpackage leaves beside the tree (../) and .ci/debian_package keeps
# in build/debian/. SHA256SUMS names each file as it lies beside it, in byte order, for
# `sha256sum --check`. Only the files of this tree's version count: those an earlier version
# left are not gathered. When one of them has not been built, it names each missing file with
# the command that builds it, and gathers nothing. Run from anywhere.
set -eu
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(korvante VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
  echo "release_files: no version found in $PWD/CMakeLists.txt" >&2
  exit 1
fi
dist=${1:-build/release-files}

# The files found, one a line, and whether each release file was.
files=
missing=0
# find_release WHAT HOW PATTERN...: every file the patterns match; else WHAT is named missing.
find_release() {
  what=$1 how=$2
  shift 2
  found=0
  for file in "$@"; do
    [ -f "$file" ] || continue
    found=1
    files="$files$file
"
  done
  if [ "$found" -eq 0 ]; then
    echo "release_files: $what is missing ($how)" >&2
    missing=1
  fi
}
for arch in aarch64 armhf i686 s390x x86_64; do
  find_release "build/linux-$arch/korvante-$version-linux-$arch.tar.gz" \
    "cmake --workflow --preset linux-$arch" build/linux-"$arch"/korvante-"$version"-linux-"$arch".tar.gz
done
find_release "build/windows-release/korvante-$version-windows-x86_64.zip" \
  "cmake --preset windows-release && cmake --build --preset windows-release --target windows_zip" \
  build/windows-release/korvante-"$version"-windows-*.zip
find_release "korvante_${version}_ARCH.deb in ../ or build/debian/" "dpkg-buildpackage -us -uc" \
  ../korvante_"$version"[-_]*.deb build/debian/korvante_"$version"[-_]*.deb
[ "$missing" -eq 0 ] || exit 1

rm -rf "$dist"
mkdir -p "$dist"
# A name found twice (a .deb in ../ and in build/debian/) must be the same file.
printf '%s' "$files" | while IFS= read -r file; do
  name=$(basename "$file")
  if [ -f "$dist/$name" ]; then
    cmp -s "$file" "$dist/$name" && continue
    echo "release_files: two different $name, in ../ and in build/debian/" >&2
    exit 1
  fi
  cp "$file" "$dist/"
done || { rm -rf "$dist"; exit 1; }
# The names in byte order, whatever the locale.
(export LC_ALL=C && cd "$dist" && sha256sum -- * >SHA256SUMS && sha256sum --check --quiet SHA256SUMS)
cat "$dist/SHA256SUMS"
