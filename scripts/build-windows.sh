#!/usr/bin/env bash
# Builds the program for 64-bit Windows: one static kivo-whiteboard.exe in build/windows/,
# its installer and a portable .zip.
#
# The libraries come from Debian's source packages (apt-get source), cross-built once with
# mingw-w64 into a cache (KIVO_WINDOWS_CACHE, default ~/.cache/kivo-windows) keyed by the
# packages' versions and a hash of the compiler, the configure lines and our patches. An
# empty cache costs about 45 CPU minutes (Qt); with the cache the program builds in minutes.
#
#   bash scripts/build-windows.sh            libraries (when missing), program, installer
#   bash scripts/build-windows.sh --libs     libraries only
#   bash scripts/build-windows.sh --where    the libraries' folder in the cache
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cache="${KIVO_WINDOWS_CACHE:-$HOME/.cache/kivo-windows}"
jobs="${KIVO_JOBS:-2}"
triplet=x86_64-w64-mingw32
cc="$triplet-gcc-posix"
ar="$triplet-ar"

bash "$repo/scripts/install-deps.sh"
bash "$repo/scripts/windows/add-deb-src.sh"

# Newest version of a source package that the archive still serves; the security archive's
# index can name versions whose files are gone.
source_versions() {
  apt-cache showsrc "$1" | awk '/^Version:/ { print $2 }' | sort -u -r -V
}
# fetch PACKAGE DIR: the unpacked source, with Debian's patches applied, in $cache/src/DIR.
fetch() {
  local pkg="$1" dir="$cache/src/$2" v
  [ -f "$dir/.kivo-fetched" ] && return 0
  mkdir -p "$cache/src/dl-$pkg"
  for v in $(source_versions "$pkg"); do
    if (cd "$cache/src/dl-$pkg" && apt-get source --download-only "$pkg=$v" >/dev/null 2>&1); then
      rm -rf "$dir"
      dpkg-source --no-check -x "$(ls "$cache/src/dl-$pkg"/*_"${v#*:}".dsc)" "$dir" >/dev/null
      echo "$v" >"$dir/.kivo-fetched"
      return 0
    fi
  done
  echo "no source of $pkg could be fetched" >&2
  exit 1
}
fetch qt6-base qtbase
fetch qt6-imageformats qtimageformats
fetch giflib giflib
fetch lz4 lz4
fetch zlib zlib

qt_configure=(
  -static -release -prefix @PREFIX@ -xplatform win32-g++ -qt-host-path /usr
  -nomake examples -nomake tests
  -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -no-zstd
  -no-opengl -no-feature-vulkan -no-dbus -no-icu -no-openssl -no-freetype -no-harfbuzz
  -no-feature-direct2d -no-feature-androiddeployqt
  -no-feature-network -no-feature-sql -no-feature-printsupport -no-feature-concurrent -no-feature-xml
  -no-feature-pdf -no-feature-mdiarea -no-feature-calendarwidget -no-feature-dockwidget -no-feature-wizard
  --
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DCMAKE_TOOLCHAIN_FILE=@PREFIX@/mingw-w64-x86_64.cmake
)
# The TIFF plugin with the libtiff that comes with its source.
imageformats_configure=(-DFEATURE_system_tiff=OFF -DFEATURE_tiff=ON -DFEATURE_webp=OFF -DFEATURE_jasper=OFF
                        -DFEATURE_mng=OFF -DFEATURE_wbmp=OFF -DFEATURE_tga=OFF -DFEATURE_icns=OFF -DFEATURE_macjp2=OFF)

versions=""
for d in qtbase qtimageformats giflib lz4 zlib; do versions+="$d=$(cat "$cache/src/$d/.kivo-fetched") "; done
key="$( {
  echo "$versions"
  "$cc" --version | head -n1
  echo "${qt_configure[*]} ${imageformats_configure[*]}"
  cat "$repo/cmake/mingw-w64-x86_64.cmake" "$repo"/scripts/windows/patches/*.patch
  sed -n '/^build_libs() {/,/^}/p' "$repo/scripts/build-windows.sh"
} | sha256sum | cut -c1-16)"
prefix="$cache/libs-$key"

build_libs() {
  local work="$cache/work"
  rm -rf "$work" "$prefix.partial"
  mkdir -p "$work" "$prefix.partial"/{include,lib}
  local out="$prefix.partial"
  cp "$repo/cmake/mingw-w64-x86_64.cmake" "$out/"

  # Small C libraries: compiled as they stand, the library and its headers.
  local cflags=(-O2 -DNDEBUG)
  (cd "$cache/src/zlib" && for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
        inftrees trees uncompr zutil; do "$cc" "${cflags[@]}" -c "$f.c" -o "$work/z-$f.o"; done
   cp zlib.h zconf.h "$out/include/")
  "$ar" rcs "$out/lib/libz.a" "$work"/z-*.o
  (cd "$cache/src/giflib" && for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
     "$cc" "${cflags[@]}" -c "$f.c" -o "$work/gif-$f.o"; done
   cp gif_lib.h "$out/include/")
  "$ar" rcs "$out/lib/libgif.a" "$work"/gif-*.o
  (cd "$cache/src/lz4/lib" && for f in lz4 lz4hc lz4frame xxhash; do "$cc" "${cflags[@]}" -c "$f.c" -o "$work/lz4-$f.o"; done
   cp lz4.h lz4hc.h lz4frame.h "$out/include/")
  "$ar" rcs "$out/lib/liblz4.a" "$work"/lz4-*.o

  # Qt: the base and the TIFF plugin, static.
  rm -rf "$work/qtbase-src"
  cp -a "$cache/src/qtbase" "$work/qtbase-src"
  local p
  for p in "$repo"/scripts/windows/patches/qtbase-*.patch; do patch -d "$work/qtbase-src" -p1 --quiet <"$p"; done
  local args=("${qt_configure[@]//@PREFIX@/$prefix}")
  mkdir -p "$work/qtbase"
  # Installed straight into the final prefix: Qt's CMake files remember it.
  rm -rf "$prefix"
  mkdir -p "$prefix"
  cp "$repo/cmake/mingw-w64-x86_64.cmake" "$prefix/"
  (cd "$work/qtbase" && "$work/qtbase-src/configure" "${args[@]}" >"$work/qtbase-configure.log" 2>&1) ||
    { tail -n 60 "$work/qtbase-configure.log" >&2; exit 1; }
  cmake --build "$work/qtbase" --parallel "$jobs"
  cmake --install "$work/qtbase" >/dev/null
  mkdir -p "$work/qtimageformats"
  (cd "$work/qtimageformats" && "$prefix/bin/qt-configure-module" "$cache/src/qtimageformats" -- "${imageformats_configure[@]}" \
     >"$work/qtimageformats-configure.log" 2>&1) || { tail -n 60 "$work/qtimageformats-configure.log" >&2; exit 1; }
  cmake --build "$work/qtimageformats" --parallel "$jobs"
  cmake --install "$work/qtimageformats" >/dev/null

  cp -a "$out"/include "$out"/lib "$prefix/"
  rm -rf "$work" "$out"
  touch "$prefix/.kivo-complete"
}

[ "${1:-}" = "--where" ] && { echo "$prefix"; exit 0; }
if [ ! -f "$prefix/.kivo-complete" ]; then
  echo "Building the Windows libraries into $prefix (once; about 45 CPU minutes)"
  build_libs
fi
[ "${1:-}" = "--libs" ] && exit 0

# The SVG pictures are drawn to PNG and ICO by a program of this machine.
host="$repo/build/windows-host"
cmake -S "$repo/tools/svg-render" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$host" --parallel "$jobs"

out="$repo/build/windows"
cmake -S "$repo" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVO_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" -DKIVO_WINDOWS_LIBS="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DKIVO_SVG_RENDER="$host/kivo-svg-render" >/dev/null
cmake --build "$out" --parallel "$jobs"
