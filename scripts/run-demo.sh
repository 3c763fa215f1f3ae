#!/usr/bin/env bash
# Installs what is missing, builds the engine and the demo game, and starts it.
# Extra arguments go to the engine (for example --headless).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# ccache hits survive a fresh clone in another folder: paths below the
# source tree are hashed relative to it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target serenade demo_game

args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [[ " ${args[*]-} " != *" --headless "* ]]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running headless instead." >&2
  echo "On a desktop, run: build/src/serenade --game build/demo/game" >&2
  args+=(--headless)
fi
exec build/src/serenade --game build/demo/game "${args[@]}"
