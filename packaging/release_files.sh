#!/bin/sh
# packaging/release_files.sh [DIRECTORY]
#
# Gathers the release files that the builds of this tree made into DIRECTORY (default
# build/release-files), with SHA256SUMS over them: the Linux archives of the linux-ARCH presets
# (build/linux-*/), the Windows ZIP of the windows-release preset's windows_zip target, and the
# .deb that .ci/debian_package leaves in build/debian/, each where it was made. SHA256SUMS names
# each file as it lies beside it, in byte order, for `sha256sum --check`. Only the files of this
# tree's version count: those an earlier version left in build/ are not gathered. Run from
# anywhere.
set -eu
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(korvante VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
  echo "release_files: no version found in $PWD/CMakeLists.txt" >&2
  exit 1
fi
dist=${1:-build/release-files}
rm -rf "$dist"
mkdir -p "$dist"
found=0
for file in build/linux-*/korvante-"$version"-linux-*.tar.gz \
  build/windows-release/korvante-"$version"-windows-*.zip build/debian/korvante_"$version"[-_]*.deb; do
  [ -f "$file" ] || continue
  cp "$file" "$dist/"
  found=$((found + 1))
done
if [ "$found" -eq 0 ]; then
  echo "release_files: no release file has been built (cmake --workflow --preset linux-x86_64)" >&2
  exit 1
fi
# The names in byte order, whatever the locale.
(export LC_ALL=C && cd "$dist" && sha256sum -- * >SHA256SUMS && sha256sum --check --quiet SHA256SUMS)
cat "$dist/SHA256SUMS"
