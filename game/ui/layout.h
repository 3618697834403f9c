// Pages and dialogs as data: the layout files of content/ui/ (content/ui/README.md describes the format)
// built into a world on the UI model.
//
// A layout is a tree of named objects with their rect transforms, components and active flags. The
// builder reads the whole file first and builds nothing when anything is wrong: every problem names the
// file, the place in it and what is wrong. Buttons and touch areas call handlers by name on objects of the
// layout (an ancestor, or a path from one) or on objects the game names (BuildOptions::targets); a handler
// that nothing there answers is a problem unless it is marked "pending" (a receiver not built yet).
//
// Objects are built in the order of the file, each object's components in their order and before its
// children, so that the creation order (which sets the order of callbacks) is the file's. Root objects
// are switched on last, once the whole tree is built. Scene links are set by the caller afterwards
// (Layout::Find).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/data.h"
#include "platform/scene/scene.h"

namespace engine {
class AnimationLibrary;
namespace ui {
class Text;
}
}  // namespace engine

namespace ui_layout {

/// A behaviour of a higher folder that layouts may name (added by name, no fields; the code that loads the
/// layout sets its links).
struct ExtraBehaviour {
    std::string name;
    const engine::MethodTable* methods = nullptr;  ///< what handlers aimed at it may call
    engine::Component* (*add)(engine::GameObject&) = nullptr;

    template <class T>
    static ExtraBehaviour Of(std::string name) {
        return {std::move(name), &T::Table(),
                [](engine::GameObject& o) -> engine::Component* { return o.AddComponent<T>(); }};
    }
};

struct BuildOptions {
    std::filesystem::path contentRoot;  ///< content/ folder (icons for sprite names); empty: the game's
    int indexLanguage = 0;              ///< language of texts given by key and of fonts A and B
    /// Objects outside the layout that handlers may name, e.g. {"MainPage", the main camera}.
    std::vector<std::pair<std::string, engine::GameObject*>> targets;
    /// Animator controllers by name besides the built-in ones ("Dialog", "Banner", "CountNumber").
    const engine::AnimationLibrary* clips = nullptr;
    /// Behaviour types besides the game's own ones of this folder.
    std::vector<ExtraBehaviour> behaviours;
};

/// A text of a layout given by a key of the language tables, with its font ('A', 'B', or 0: the default).
struct KeyedText {
    engine::ui::Text* text = nullptr;
    std::string key;
    char font = 0;
};

/// A built layout: its root objects in file order, its texts given by key, and the problems of its file.
struct Layout {
    std::string file;
    std::vector<engine::GameObject*> roots;
    std::vector<KeyedText> keyedTexts;
    std::vector<engine::data::Problem> problems;

    explicit operator bool() const { return problems.empty(); }
    /// The object at "Root/Child/Grandchild" among the roots; null, and a problem, when there is none.
    engine::GameObject* Find(std::string_view path);
    /// The component T of the object at `path`; null, and a problem, when there is none.
    template <class T>
    T* Get(std::string_view path) {
        engine::GameObject* o = Find(path);
        T* c = o ? o->template GetComponent<T>() : nullptr;
        if (o && !c) Missing(path, "has no component of the type the game links to");
        return c;
    }
    /// Records and logs a problem of a link the game makes.
    void Missing(std::string_view path, std::string_view what);
};

/// Builds the layout in `json` (named `file` in problems) under `parent` (null: at the root).
Layout BuildLayout(engine::World& world, std::string_view json, std::string file, engine::Transform* parent,
                   const BuildOptions& options);
/// Builds content/ui/<name>.json; logs every problem (also those found later by Find).
Layout LoadLayout(engine::World& world, std::string_view name, engine::Transform* parent,
                  const BuildOptions& options);
/// Logs the layout's problems as errors ("layout ui/x.json: ...").
void LogProblems(const Layout& layout);

/// While one is alive, the files LoadLayout reads and every problem of a loaded layout (its file's, and
/// those of the links the game makes to it) are recorded here too: the content check builds the game's
/// pages under one. One at a time, on the thread that builds the pages.
class ProblemRecorder {
public:
    ProblemRecorder();
    ~ProblemRecorder();
    ProblemRecorder(const ProblemRecorder&) = delete;
    ProblemRecorder& operator=(const ProblemRecorder&) = delete;

    std::vector<std::string> files;  ///< "ui/x.json" of each layout loaded, in load order
    std::vector<engine::data::Problem> problems;
};

/// The names of the shipped layouts (content/ui/*.json without the extension), sorted.
std::vector<std::string> ShippedLayouts(const std::filesystem::path& contentRoot);

}  // namespace ui_layout
