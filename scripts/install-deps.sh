#!/usr/bin/env bash
# Installs the Debian packages the engine, its tools, tests and demo need.
# Only packages that are missing are installed; nothing else is changed.
set -euo pipefail

packages=(
  # toolchain and build
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # platform layer
  libsdl2-dev libsdl2-image-dev libepoxy-dev
  libfreetype-dev libfontconfig-dev
  # the default Japanese face of the message text
  fonts-ipafont-gothic
  libvorbis-dev libogg-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  liblua5.1-0-dev
  # self-voicing: the speech synthesiser and its voices (Japanese among them)
  libespeak-ng-dev espeak-ng-data
  # headless rendering on Mesa's software OpenGL
  libgl1-mesa-dri libegl-mesa0 libegl-dev
  # the end-to-end run in a real window (X server, its fonts for message boxes)
  xvfb xauth xfonts-base
)

# The side-by-side benchmark (bench/peers) also needs another engine, an X
# server and a Japanese font; only `install-deps.sh --peers` installs them.
if [ "${1:-}" = "--peers" ]; then
  packages+=(onscripter xvfb fonts-ipafont-gothic python3)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
