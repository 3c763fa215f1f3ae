# Story pictures: the scene's background, plain and standing characters and
# the event picture, their placement, naming and gallery records, and the
# commands and Lua functions that drive them.
serenade_module(picture
  SOURCES
    scene_pictures.cpp
    picture_commands.cpp
    picture_lua.cpp
  DEPS serenade_solid serenade_window serenade_layers serenade_script serenade_event serenade_render)
