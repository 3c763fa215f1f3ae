# The layer model: picture states and their animations, splines, click masks.
serenade_module(layers
  SOURCES
    click_mask.cpp
    layer.cpp
    layer_spline.cpp
  DEPS serenade_render serenade_archive)
