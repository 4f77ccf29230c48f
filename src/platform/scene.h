#pragma once
// Scenes by build index, loaded alone or beside the scenes already loaded.

#include <functional>
#include <memory>
#include <string>

#include "platform/object.h"

namespace sc {

// Builds a scene's objects. Components are created after the whole scene is
// built, so references between objects can be wired first.
using SceneBuilder = std::function<void(Scene& scene)>;

// A scene load under way; done from the frame after it was asked for.
class SceneLoad {
public:
    bool isDone() const { return done_; }
    Scene* scene() const { return scene_; }

private:
    friend class detail::World;
    bool done_ = false;
    Scene* scene_ = nullptr;
};

namespace SceneManager {

void registerScene(int buildIndex, std::string name, SceneBuilder build);
// Unloads every scene and loads this one, at the end of the frame.
std::shared_ptr<SceneLoad> loadScene(int buildIndex);
// Loads this scene beside the loaded ones, at the end of the frame.
std::shared_ptr<SceneLoad> loadSceneAdditive(int buildIndex);
// A scene that is built at once, for tests and tools.
Scene& createScene(std::string name);
int sceneCount();
Scene* sceneAt(int index);
Scene* sceneByIndex(int buildIndex);

}  // namespace SceneManager

}  // namespace sc
