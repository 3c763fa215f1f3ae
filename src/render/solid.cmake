# Solid characters: soft meshes read from model files, their layers, the
# scene's set of them and their Lua functions.
serenade_module(solid
  SOURCES
    sldt_model.cpp
    solid_mesh.cpp
    solid_chara_layer.cpp
    solid_scene.cpp
    solid_lua.cpp
  DEPS serenade_layers serenade_script serenade_render serenade_archive)
