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

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "$#" -eq 0 ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): running the demo headless instead," >&2
  echo "clicking through it to its end page (36 seconds of game time)." >&2
  build/src/serenade --headless --frames 2106 --input demo/walkthrough.txt \
    --capture 2105:build/demo/last-frame.png --dump-state build/demo/state.json build/demo/game
  echo "Done: the last frame is build/demo/last-frame.png and the final state build/demo/state.json." >&2
  echo "On a desktop, run: build/src/serenade build/demo/game" >&2
  exit 0
fi
exec build/src/serenade "$@" build/demo/game
