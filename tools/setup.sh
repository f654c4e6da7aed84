#!/usr/bin/env bash
# Installs everything Orvane needs to build and test, from Debian packages.
# Safe to run more than once: every step checks what is already there.
set -euo pipefail

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang clang-format dpkg-dev
  libfmt-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev zlib1g-dev libstb-dev libspeex-dev libmpg123-dev liblua5.1-0-dev
  libcurl4-openssl-dev libssl-dev libdw-dev libunwind-dev
  glslc libvulkan-dev mesa-vulkan-drivers vulkan-tools xvfb xauth fonts-dejavu
  spirv-cross vulkan-validationlayers fonts-urw-base35 fonts-noto-core libmp3lame-dev lua5.1
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev
  libxss-dev libxtst-dev libxkbcommon-dev libwayland-dev wayland-protocols libdecor-0-dev
  libegl-dev libgl-dev libgles-dev libdrm-dev libgbm-dev
  libasound2-dev libpulse-dev libpipewire-0.3-dev libudev-dev libdbus-1-dev
  xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# SDL3 is not packaged in this Debian release. Build Debian's own source package
# of the next release into a per-user prefix that the CMake build looks in.
SDL3_PREFIX="${ORVANE_SDL3_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/orvane/sdl3}"
if [ ! -f "$SDL3_PREFIX/lib/cmake/SDL3/SDL3Config.cmake" ] && [ ! -f "$SDL3_PREFIX/lib64/cmake/SDL3/SDL3Config.cmake" ]; then
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  case "$codename" in
    bookworm) next=trixie ;;
    *) next="$codename" ;;
  esac
  srcfile=/etc/apt/sources.list.d/orvane-sdl3-src.sources
  if [ ! -f "$srcfile" ]; then
    # Take the mirror and keyring from the machine's own Debian source list.
    uri="" keyring=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
      keyring=$(awk '/^Signed-By:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
      uri=$(awk '$1=="deb" && $0 !~ /security/ { for (i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit} }' /etc/apt/sources.list)
    fi
    if [ -z "$uri" ]; then echo "setup: no Debian mirror found in the apt sources" >&2; exit 1; fi
    {
      echo "Types: deb-src"
      echo "URIs: $uri"
      echo "Suites: $next"
      echo "Components: main"
      if [ -n "$keyring" ]; then echo "Signed-By: $keyring"; fi
    } | $SUDO tee "$srcfile" >/dev/null
    $SUDO apt-get update -qq
  fi
  work="${XDG_CACHE_HOME:-$HOME/.cache}/orvane/sdl3-src"
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get source -qq --download-only libsdl3 && dpkg-source -x --no-check ./*.dsc sdl3 >/dev/null)
  cmake -S "$work/sdl3" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$SDL3_PREFIX" -DCMAKE_INSTALL_LIBDIR=lib \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_INSTALL_TESTS=OFF >/dev/null
  cmake --build "$work/build" -j"$(nproc)" >/dev/null
  cmake --install "$work/build" >/dev/null
  rm -rf "$work"
  echo "setup: SDL3 installed into $SDL3_PREFIX"
fi

# Dear ImGui for the launcher: Debian's next-release source package (1.90.1), unpacked into the
# per-user cache; CMake builds its core files itself (stb from libstb-dev, as Debian does).
IMGUI_DIR="${ORVANE_IMGUI_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/orvane/imgui}"
if [ ! -f "$IMGUI_DIR/imgui.h" ]; then
  work="${XDG_CACHE_HOME:-$HOME/.cache}/orvane/imgui-src"
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && apt-get source -qq --download-only imgui=1.90.1+ds-1 && dpkg-source -x --no-check ./*.dsc imgui >/dev/null)
  rm -rf "$IMGUI_DIR" && mkdir -p "$(dirname "$IMGUI_DIR")"
  mv "$work/imgui" "$IMGUI_DIR"
  rm -rf "$work"
  echo "setup: Dear ImGui unpacked into $IMGUI_DIR"
fi

# The renderer needs an SDL3 GPU device on Vulkan; prove one opens here.
check_dir=$(mktemp -d)
trap 'rm -rf "$check_dir"' EXIT
cat > "$check_dir/gpucheck.c" <<'C'
#include <SDL3/SDL.h>
#include <stdio.h>
int main(void) {
    if (!SDL_Init(SDL_INIT_VIDEO)) { fprintf(stderr, "SDL_Init: %s\n", SDL_GetError()); return 1; }
    SDL_GPUDevice *d = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, "vulkan");
    if (!d) { fprintf(stderr, "no GPU device: %s\n", SDL_GetError()); SDL_Quit(); return 1; }
    printf("setup: SDL3 GPU device opened on %s\n", SDL_GetGPUDeviceDriver(d));
    SDL_DestroyGPUDevice(d);
    SDL_Quit();
    return 0;
}
C
cc "$check_dir/gpucheck.c" -I"$SDL3_PREFIX/include" -L"$SDL3_PREFIX/lib" -Wl,-rpath,"$SDL3_PREFIX/lib" -lSDL3 -o "$check_dir/gpucheck"
xvfb-run -a -s "-screen 0 640x480x24" "$check_dir/gpucheck"
