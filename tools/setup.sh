#!/usr/bin/env bash
# Installs what the two builds need on a Debian 12 machine. Safe and quick to
# run again: packages are installed only when missing, the Windows libraries
# are rebuilt only when their source version or build flags change.
#
# Runs as root, or as an ordinary user with sudo for the package steps.
# The library cache lives outside the checkout: $ZARVO_CACHE, by default
# ~/.cache/zarvo.
set -euo pipefail

# Few programs before the answer of an unchanged machine: every edition
# rebuild asks it.
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
here=$(cd "$here" && pwd)
cache=${ZARVO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarvo}
log() { printf '[setup] %s\n' "$*"; }

if [ "$EUID" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

native_pkgs=(g++ cmake ninja-build pkg-config python3 xz-utils
  libluajit-5.1-dev luajit libcurl4-openssl-dev curl zlib1g-dev liblzma-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  clang libclang-rt-14-dev qpdf time python3-pil rapidjson-dev libxml2-dev duktape-dev libpcre2-dev)
win_pkgs=(mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  libz-mingw-w64-dev gcc-multilib wine wine32:i386 xvfb xcompmgr x11-apps
  xdotool imagemagick dpkg-dev osslsigncode openssl fonts-wqy-zenhei
  fonts-liberation)

missing_pkgs() {
  local p st
  for p in "$@"; do
    st=$(dpkg-query -W -f '${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    [ "${st:0:2}" = "ii" ] || printf '%s\n' "$p"
  done
}

apt_sources() {
  local changed=0
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${SUDO[@]}" dpkg --add-architecture i386
    changed=1
  fi
  local src=/etc/apt/sources.list.d/zarvo-deb-src.sources
  if [ ! -f "$src" ]; then
    # Same archives and suites as the binary entries, for source packages.
    local tmp
    tmp=$(mktemp)
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$tmp"
    else
      grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | sed 's/^deb /deb-src /' >"$tmp"
      src=/etc/apt/sources.list.d/zarvo-deb-src.list
    fi
    "${SUDO[@]}" install -m 0644 "$tmp" "$src"
    rm -f "$tmp"
    changed=1
  fi
  return $changed
}

install_packages() {
  local need
  need=$(missing_pkgs "${native_pkgs[@]}" "${win_pkgs[@]}")
  local src_changed=0
  apt_sources || src_changed=1
  if [ -n "$need" ] || [ $src_changed -eq 1 ]; then
    log "installing packages: $(echo $need | tr '\n' ' ')"
    "${SUDO[@]}" apt-get update -qq
    # shellcheck disable=SC2086
    [ -z "$need" ] || "${SUDO[@]}" apt-get install -y -qq --no-install-recommends $need >/dev/null
  fi
}

# ---- static Windows builds of the libraries --------------------------------
prefix=$cache/win32
# Libraries the native build takes from the same sources as the Windows one.
native_prefix=$cache/native
mkdir -p "$prefix" "$native_prefix" "$cache"

src_version() { apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/{print $2; exit}'; }

# fetch NAME -> prints the unpacked source directory (fresh copy each time)
fetch() {
  local name=$1 ver dir
  ver=$(src_version "$name")
  dir=$srcdir/$name-$ver
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && apt-get source -qq "$name=$ver" >/dev/null 2>&1)
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# Raise when a build recipe below changes in a way its flags do not show.
recipe=1
libxml2_recipe=2

# stamped NAME FLAGS BUILDFN [STAMP]: runs BUILDFN only when version+flags
# changed (STAMP names a second build of the same source package)
stamped() {
  local name=$1 flags=$2 fn=$3 stamp=${4:-$1} ver want have=""
  ver=$(src_version "$name")
  want="$ver|$flags|$recipe"
  [ -f "$prefix/.$stamp.stamp" ] && have=$(cat "$prefix/.$stamp.stamp")
  if [ "$want" = "$have" ]; then return 0; fi
  log "building $name $ver for win32"
  local t0=$SECONDS buildlog=$cache/build-$stamp.log
  # The libraries' own build chatter goes to a log, shown only on failure.
  # The build runs as a plain command: under "if !" or "||" bash would ignore
  # its set -e, and a failed step would be stamped as built.
  local rc
  set +e
  ( set -e; "$fn" ) >"$buildlog" 2>&1
  rc=$?
  set -e
  if [ $rc -ne 0 ]; then
    tail -n 30 "$buildlog"
    log "building $name failed (see $buildlog)"
    exit 1
  fi
  printf '%s' "$want" >"$prefix/.$stamp.stamp"
  log "built $name in $((SECONDS - t0)) s"
}

cross=i686-w64-mingw32
luajit_make=(HOST_CC="gcc -m32" CROSS=$cross- CC=gcc-posix TARGET_SYS=Windows BUILDMODE=static)
luajit_flags="${luajit_make[*]}"
build_luajit() {
  local d
  d=$(fetch luajit)
  (cd "$d/src" && make -s -j"$jobs" "${luajit_make[@]}" libluajit.a >/dev/null)
  mkdir -p "$prefix/include/luajit" "$prefix/lib"
  cp "$d/src/libluajit.a" "$prefix/lib/libluajit-5.1.a"
  cp "$d/src/lua.h" "$d/src/lualib.h" "$d/src/lauxlib.h" "$d/src/luaconf.h" \
     "$d/src/lua.hpp" "$d/src/luajit.h" "$prefix/include/luajit/"
  rm -rf "$(dirname "$d")"
}

# The interpreter alone, for the client: it switches machine-code
# compilation off, so the JIT compiler (about 200 KB of the executable) is
# left out. The library above stays for builds that still name it.
luajit_interp_flags="$luajit_flags XCFLAGS=-DLUAJIT_DISABLE_JIT"
build_luajit_interp() {
  local d
  d=$(fetch luajit)
  (cd "$d/src" && make -s -j"$jobs" "${luajit_make[@]}" XCFLAGS=-DLUAJIT_DISABLE_JIT libluajit.a >/dev/null)
  mkdir -p "$prefix/include/luajit" "$prefix/lib"
  cp "$d/src/libluajit.a" "$prefix/lib/libluajit-5.1-interp.a"
  # The same headers as the library above: left as they are when there.
  cp -n "$d/src/lua.h" "$d/src/lualib.h" "$d/src/lauxlib.h" "$d/src/luaconf.h" \
     "$d/src/lua.hpp" "$d/src/luajit.h" "$prefix/include/luajit/"
  rm -rf "$(dirname "$d")"
}

xz_flags="--enable-static --disable-shared --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links --disable-scripts --disable-doc --disable-nls --disable-threads"
build_xz() {
  local d
  d=$(fetch xz-utils)
  # shellcheck disable=SC2086
  (cd "$d" && ./configure -q --host=$cross --prefix="$prefix" CC=$cross-gcc-posix $xz_flags >/dev/null \
     && make -s -j"$jobs" >/dev/null 2>&1 && make -s install >/dev/null 2>&1)
  rm -rf "$(dirname "$d")"
}

curl_flags="--enable-static --disable-shared --with-schannel --without-openssl --with-zlib=/usr/$cross --enable-sspi --disable-pthreads --disable-ldap --disable-ldaps --disable-rtsp --disable-dict --disable-telnet --disable-tftp --disable-pop3 --disable-imap --disable-smtp --disable-gopher --disable-mqtt --disable-smb --disable-manual --disable-docs --without-libpsl --without-brotli --without-zstd --without-nghttp2 --without-libidn2 --without-librtmp --without-libssh2"
build_curl() {
  local d
  d=$(fetch curl)
  # shellcheck disable=SC2086
  (cd "$d" && { [ -x configure ] || autoreconf -fi >/dev/null 2>&1; } \
     && ./configure -q --host=$cross --prefix="$prefix" CC=$cross-gcc-posix $curl_flags >/dev/null \
     && make -s -j"$jobs" -C lib >/dev/null 2>&1 && make -s -C lib install >/dev/null 2>&1 \
     && make -s -C include install >/dev/null 2>&1)
  rm -rf "$(dirname "$d")"
}

gtest_flags="static posix mingw"
build_gtest() {
  local b=$srcdir/gtest-build
  rm -rf "$b"
  cmake -S /usr/src/googletest -B "$b" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/../cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$b" -j"$jobs" >/dev/null
  cmake --install "$b" >/dev/null
  rm -rf "$b"
}

# The page engine's HTML parser: the HTML parser and tree only. Pages are
# converted to UTF-8 before parsing, so no iconv.
libxml2_flags="--enable-static --disable-shared --with-minimum --with-html --with-tree --without-threads --without-iconv --without-http --without-ftp --without-zlib --without-lzma --without-python --without-icu"
build_libxml2() {
  local d
  d=$(fetch libxml2)
  # Debian's patches touch Makefile.am only for tests and documentation;
  # the shipped Makefile.in serves, so it is re-dated rather than rebuilt
  # with automake.
  (cd "$d" && touch aclocal.m4 && touch configure && find . -name Makefile.in -exec touch {} + \
     && touch config.h.in) || return 1
  # shellcheck disable=SC2086
  (cd "$d" && ./configure -q --host=$cross --prefix="$prefix" CC=$cross-gcc-posix $libxml2_flags >/dev/null \
     && make -s -j"$jobs" libxml2.la >/dev/null 2>&1 && make -s install-libLTLIBRARIES >/dev/null 2>&1 \
     && make -s -C include install >/dev/null 2>&1) || return 1
  [ -f "$prefix/lib/libxml2.a" ] || return 1
  rm -rf "$(dirname "$d")"
}

# Duktape's single-file distribution; the build compiles it from here (the
# native build takes the same files from Debian's duktape-dev).
duktape_flags="src"
build_duktape() {
  local d
  d=$(fetch duktape)
  rm -rf "$prefix/src/duktape" && mkdir -p "$prefix/src/duktape"
  cp "$d/src/duktape.c" "$d/src/duktape.h" "$d/src/duk_config.h" "$prefix/src/duktape/" || return 1
  rm -rf "$(dirname "$d")"
}

# litehtml (HTML/CSS layout through a container the page engine implements)
# with the gumbo parser it bundles, for both builds from the one upstream
# tarball. Debian serves the .dsc and the orig tarball of 0.6-1 but not its
# packaging tarball, so apt-get source fails after fetching both: the tarball
# is checked against the .dsc's sha256 instead and built as it is.
litehtml_version=0.6-1
litehtml_flags="$litehtml_version|static|LITEHTML_UTF8=ON|BUILD_TESTING=OFF|win32+native|master.css"
build_litehtml() {
  local d=$srcdir/litehtml dsc tarball want have
  rm -rf "$d" && mkdir -p "$d"
  (cd "$d" && apt-get source --download-only -qq "litehtml=$litehtml_version" >/dev/null 2>&1) || true
  dsc=$(find "$d" -maxdepth 1 -name 'litehtml_*.dsc' | head -n 1)
  tarball=$(find "$d" -maxdepth 1 -name 'litehtml_*.orig.tar.*' | head -n 1)
  [ -n "$dsc" ] && [ -n "$tarball" ] || { echo "litehtml: .dsc or orig tarball not downloaded"; return 1; }
  want=$(awk -v f="$(basename "$tarball")" '/^Checksums-Sha256:/{on=1; next} /^[^ ]/{on=0} on && $3==f {print $1}' "$dsc")
  have=$(sha256sum "$tarball" | awk '{print $1}')
  [ -n "$want" ] && [ "$want" = "$have" ] || { echo "litehtml: $tarball sha256 $have, the .dsc lists '$want'"; return 1; }
  tar -xf "$tarball" -C "$d"
  local top
  top=$(find "$d" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  local common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DLITEHTML_UTF8=ON
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
  cmake -S "$top" -B "$d/win32" "${common[@]}" -DCMAKE_TOOLCHAIN_FILE="$here/../cmake/mingw-i686.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$d/win32" -j"$jobs" >/dev/null
  cmake --install "$d/win32" >/dev/null
  cmake -S "$top" -B "$d/native" "${common[@]}" -DCMAKE_INSTALL_PREFIX="$native_prefix" >/dev/null
  cmake --build "$d/native" -j"$jobs" >/dev/null
  cmake --install "$d/native" >/dev/null
  # The master stylesheet (the defaults under every page's CSS) is not
  # installed by its build; the page engine compiles it in.
  mkdir -p "$prefix/share/litehtml" "$native_prefix/share/litehtml"
  cp "$top/include/master.css" "$prefix/share/litehtml/"
  cp "$top/include/master.css" "$native_prefix/share/litehtml/"
  [ -f "$prefix/lib/liblitehtml.a" ] && [ -f "$prefix/lib/libgumbo.a" ] || return 1
  [ -f "$native_prefix/lib/liblitehtml.a" ] && [ -f "$native_prefix/lib/libgumbo.a" ] || return 1
  rm -rf "$d"
}

# The regular-expression engine: the 16-bit library only (the client's text
# is UTF-16), interpreted (no JIT: one short pattern does not pay for it),
# built for size.
pcre2_flags="-DPCRE2_BUILD_PCRE2_8=OFF -DPCRE2_BUILD_PCRE2_16=ON -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=OFF -DPCRE2_SUPPORT_UNICODE=OFF -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF -DPCRE2_SUPPORT_LIBEDIT=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DCMAKE_BUILD_TYPE=MinSizeRel"
build_pcre2() {
  local d b=$srcdir/pcre2-build
  d=$(fetch pcre2)
  # shellcheck disable=SC2086
  cmake -S "$d" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/../cmake/mingw-i686.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="-ffunction-sections -fdata-sections" $pcre2_flags >/dev/null
  cmake --build "$b" -j"$jobs" >/dev/null
  cmake --install "$b" >/dev/null
  [ -f "$prefix/lib/libpcre2-16.a" ] || return 1
  rm -rf "$b" "$(dirname "$d")"
}

# What an unchanged machine is recognised by: this script, the installed
# packages (dpkg's status and architectures), the package lists the source
# versions come from, and the cache's libraries with their stamps. When none
# of that changed since a run that finished, the run ends here in a few
# milliseconds instead of asking dpkg and apt again. Kept per script (one
# file name per script digest): set-ups of other checkouts sharing the cache
# keep their own.
script_digest=$(md5sum <"${BASH_SOURCE[0]}")
script_digest=${script_digest%% *}
setup_inputs() {
  local digest
  digest=$({
    echo "$script_digest"
    stat -c '%n %Y %s' /var/lib/dpkg/status /var/lib/dpkg/arch /var/lib/apt/lists \
      /etc/apt/sources.list.d/zarvo-deb-src.sources /etc/apt/sources.list.d/zarvo-deb-src.list 2>/dev/null
    cat "$prefix"/.*.stamp 2>/dev/null
    # With the native builds of what Debian has no package of (litehtml).
    ls -lR --time-style=+%s "$prefix/lib" "$prefix/src" "$native_prefix/lib" 2>/dev/null
  } | md5sum)
  echo "${digest%% *}"
}
setup_stamp=$cache/.setup-${script_digest:0:16}.done

# One set-up at a time builds into the cache; a quick answer waits for a
# set-up that is building, too.
exec 9>"$cache/.setup.lock"
flock 9
if [ -f "$setup_stamp" ] && [ "$(<"$setup_stamp")" = "$(setup_inputs)" ]; then
  log "ready (cache $cache, unchanged)"
  exit 0
fi
flock -u 9
jobs=$(nproc 2>/dev/null || echo 2)
srcdir=$(mktemp -d "$cache/src.XXXXXX")
trap 'rm -rf "$srcdir"' EXIT
install_packages
flock 9
stamped luajit "$luajit_flags" build_luajit
stamped luajit "$luajit_interp_flags" build_luajit_interp luajit-interp
stamped xz-utils "$xz_flags" build_xz
stamped curl "$curl_flags" build_curl
stamped googletest "$gtest_flags" build_gtest
stamped libxml2 "$libxml2_flags|$libxml2_recipe" build_libxml2
stamped duktape "$duktape_flags" build_duktape
stamped pcre2 "$pcre2_flags" build_pcre2
# One stamp for both of litehtml's builds: a missing native one is built again.
[ -f "$native_prefix/lib/liblitehtml.a" ] || rm -f "$prefix/.litehtml.stamp"
stamped litehtml "$litehtml_flags" build_litehtml
setup_inputs >"$setup_stamp.new" && mv -f "$setup_stamp.new" "$setup_stamp"
log "ready (cache $cache)"
