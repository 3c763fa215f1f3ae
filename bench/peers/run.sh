#!/usr/bin/env bash
# The side-by-side benchmark: the same small scene (a 1280x720 background,
# a 400x600 character with transparency, a two-line Japanese message in a
# translucent window, waiting for a click) in this engine and in ONScripter,
# under Xvfb. Prints time to the first frame with text, peak memory and idle
# CPU for each. Two more rows show the floor under this engine: "floor" is
# its drawing layer alone (bench/peers/floor.cpp), "bare-sdl-gl" the bare
# libraries (an SDL window and GL context that clears one frame,
# bench/peers/bare_gl.cpp). Not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

bash scripts/install-deps.sh --peers

cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-rel --target serenade serenade-pkg peers_floor peers_bare_gl

work=build-rel/bench-peers
rm -rf "$work"
mkdir -p "$work/onscripter" "$work/serenade-src" "$work/serenade"

# ONScripter: its script in Shift-JIS, a font named default.ttf.
python3 bench/peers/make_assets.py "$work/onscripter"
iconv -f UTF-8 -t CP932 bench/peers/onscripter/0.utf8.txt > "$work/onscripter/0.txt"
cp /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf "$work/onscripter/default.ttf"

# This engine: the scene's sources converted and packed like the demo's.
cp -r bench/peers/serenade/. "$work/serenade-src/"
mkdir -p "$work/serenade-src/window"
cp demo/data/window/* "$work/serenade-src/window/"
python3 bench/peers/make_assets.py "$work/serenade-src"
cmake -DSOURCE="$root/$work/serenade-src" -DSTAGE="$root/$work/serenade-stage" -P demo/stage.cmake
build-rel/tools/serenade-pkg/serenade-pkg pack "$work/serenade-stage" -o "$work/serenade/data.pkg"

cat > "$work/engines.json" <<JSON
[
  {"name": "serenade", "cwd": "$root/$work/serenade",
   "command": ["$root/build-rel/src/serenade", "--size", "1280x720", "."],
   "text_box": [160, 515, 900, 600]},
  {"name": "onscripter", "cwd": "$root/$work/onscripter",
   "command": ["/usr/games/onscripter", "--root", "."],
   "text_box": [160, 515, 900, 600]},
  {"name": "floor", "cwd": "$root/$work",
   "command": ["$root/build-rel/bench/peers_floor"],
   "text_box": [160, 515, 900, 600]},
  {"name": "bare-sdl-gl", "cwd": "$root/$work",
   "command": ["$root/build-rel/bench/peers_bare_gl"],
   "text_box": [160, 515, 900, 600]}
]
JSON
python3 bench/peers/peers.py "$work/engines.json" "$@" 2>"$work/results.json"
