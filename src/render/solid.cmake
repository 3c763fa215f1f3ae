# Solid characters: soft meshes read from model files, their layers, the
# scene's set of them and their Lua functions. The model reader and the
# spring mesh stand on their own (no device, no Lua) so that the fuzzer and
# the pure tests link only them.
serenade_module(sldt
  SOURCES
    sldt_model.cpp
    solid_mesh.cpp
  DEPS serenade_base)

serenade_module(solid
  SOURCES
    solid_chara_layer.cpp
    solid_scene.cpp
    solid_lua.cpp
  DEPS serenade_sldt serenade_layers serenade_script serenade_event serenade_render serenade_archive)
