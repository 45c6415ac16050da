#!/bin/sh
# Runs packaging/release_files.sh in a scratch tree of version 2.0.0 whose build/ holds the
# release files of that version and those that version 1.9.0 left there: SHA256SUMS must list
# exactly the files of 2.0.0, in byte order, with their sums. A tree with none built fails with
# a message.
# Usage: release_files_check.sh RELEASE_FILES_SCRIPT
set -u
script=$1
tree=$(mktemp -d) || { echo "no scratch directory can be made in ${TMPDIR:-/tmp}" >&2; exit 1; }
trap 'rm -rf "$tree"' EXIT
status=0
mkdir -p "$tree/packaging" "$tree/build/linux-x86_64" "$tree/build/linux-armhf" \
  "$tree/build/windows-release" "$tree/build/debian"
cp "$script" "$tree/packaging/release_files.sh"
echo 'project(korvante VERSION 2.0.0 LANGUAGES CXX' >"$tree/CMakeLists.txt"

if out=$(sh "$tree/packaging/release_files.sh" 2>&1); then
  echo "with nothing built: exit status 0 and: $out" >&2
  status=1
elif [ "$out" != "release_files: no release file has been built (cmake --workflow --preset linux-x86_64)" ]; then
  echo "with nothing built: $out" >&2
  status=1
fi

for version in 1.9.0 2.0.0; do
  for file in linux-x86_64/korvante-$version-linux-x86_64.tar.gz \
    linux-armhf/korvante-$version-linux-armhf.tar.gz \
    windows-release/korvante-$version-windows-x86_64.zip debian/korvante_${version}_amd64.deb; do
    echo "$file" >"$tree/build/$file"
  done
done
echo "a revision" >"$tree/build/debian/korvante_2.0.0-2_amd64.deb"
echo "another version" >"$tree/build/debian/korvante_2.0.01_amd64.deb"
expected=$(cd "$tree/build" && for file in linux-armhf/korvante-2.0.0-linux-armhf.tar.gz \
  linux-x86_64/korvante-2.0.0-linux-x86_64.tar.gz windows-release/korvante-2.0.0-windows-x86_64.zip \
  debian/korvante_2.0.0-2_amd64.deb debian/korvante_2.0.0_amd64.deb; do
  echo "$(sha256sum <"$file" | cut -d' ' -f1)  $(basename "$file")"
done)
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
exit $status
