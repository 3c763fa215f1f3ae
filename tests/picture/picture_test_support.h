#pragma once
// A scene of story pictures for tests: a layer host with a hand-driven
// clock, a solid-character set of three pages, the pictures with their
// commands in a table, a flag store, and the stage context that holds them.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "layers/fake_layer_host.h"
#include "render/render_support.h"
#include "picture/scene_pictures.h"
#include "solid/solid_test_host.h"
#include "script/command_table.h"
#include "script/flag_store.h"

namespace serenade::testing {

// Keeps the scene's open-window list the way the scene does: sorted,
// stably, by draw key / 10.
class ListSceneHost : public FakeSolidHost {
 public:
  void JoinDrawList(render::C_BaseCharaLayer* layer) override {
    ++joined;
    list.erase(std::remove(list.begin(), list.end(), layer), list.end());
    list.push_back(layer);
    std::stable_sort(list.begin(), list.end(),
                     [](const render::C_BaseCharaLayer* a, const render::C_BaseCharaLayer* b) {
                       return a->drawKey / 10 < b->drawKey / 10;
                     });
  }
  std::vector<render::C_BaseCharaLayer*> list;
};

class ListLayerHost : public FakeLayerHost {
 public:
  void RemoveFromDrawList(render::C_BaseCharaLayer* layer) override {
    ++removed;
    if (scene) scene->list.erase(std::remove(scene->list.begin(), scene->list.end(), layer), scene->list.end());
  }
  ListSceneHost* scene = nullptr;
};

class PictureScene {
 public:
  PictureScene() {
    host.scale = World().device ? World().device->screenScale() : 1.0f;
    host.drawingDevice = World().device.get();
    host.scene = &scene;
    stage.flags = &flags;
    solidSettings.useSolid = true;
    solids = std::make_unique<render::C_SolidCharaSet>(host, scene, solidSettings);
    solids->Init(3);
    pictures = std::make_unique<render::C_ScenePictures>(host, solids.get(), stage);
    stage.solids = solids.get();
    stage.pictures = pictures.get();
    render::picture::registerCommands(table);
  }
  ~PictureScene() {
    pictures.reset();
    solids.reset();
  }

  // Runs one command line through the table, as the executor would.
  void Run(std::string_view line) {
    const script::CommandTokens tokens = script::SplitCommandLine(line);
    ASSERT_FALSE(tokens.empty());
    const script::CommandHandler* handler = table.Find(tokens[0]);
    ASSERT_NE(handler, nullptr) << tokens[0];
    script::CommandArgs args(tokens, script::ValueContext{&flags, nullptr}, &stage);
    (*handler)(args);
  }
  // One frame of the scene's updates.
  void Frame(std::uint32_t ms = 17) {
    host.now += ms;
    pictures->FrameUpdate();
    solids->FrameUpdate();
  }

  ListLayerHost host;
  ListSceneHost scene;
  script::C_FlagStore flags;
  script::StageContext stage;
  render::SolidSettings solidSettings;
  std::unique_ptr<render::C_SolidCharaSet> solids;
  std::unique_ptr<render::C_ScenePictures> pictures;
  script::CommandTable table;
};

}  // namespace serenade::testing
