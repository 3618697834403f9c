// The store of worn-model copies behind Modules' worn-model operations: copies taken off wait switched off,
// outside the character, for the next use of their template (see Modules::KeepModelUseItem). The character's
// side of those operations (game/runner/modules_runner.cpp) puts copies in and takes them out here.
#pragma once

#include <string>

namespace engine {
class GameObject;
}
struct SetupItemBody;

namespace worn_copies {
/// A copy of `tpl` waiting switched off, now taken out for use; null when none waits.
engine::GameObject* TakeKept(const engine::GameObject* tpl);
/// Records a new worn copy of `tpl`.
void Add(engine::GameObject* tpl, engine::GameObject* copy);
/// The placement record of a worn model template for a character body; null when none.
const SetupItemBody* Placement(const engine::GameObject* tpl, const std::string& codeBody);
/// One copy of `tpl` waiting switched off, made now when there is none: awake, as a new copy is once made,
/// but never started (it starts when it is first worn, as a new copy would). Its bone on `hero` (a new
/// character each run) gets room in its list of children for the model too.
void PrepareKept(engine::GameObject* tpl, engine::GameObject* hero, const std::string& codeBody);
}  // namespace worn_copies
