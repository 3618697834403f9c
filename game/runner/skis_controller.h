// The hoverboards of the catalogue: each board template carries its code, price, description and sale
// badge, read by the character page and by the run when it builds the board in use.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/scene.h"

class SkisController : public engine::Behaviour<SkisController> {
public:
    std::string idSkis = "001";  ///< three-digit code of the board (its model is board_<code>)
    float costSkis = 10000;      ///< price in coins (a whole number)
    int noteSkis = 0;            ///< index of its description in the language tables' heroInfoHoverboard
    std::string iconSale;        ///< icon of a sale badge; empty: none
};

/// One board's look for ChangeMeshHoverboard: the board's code and the object whose meshes (each renderer
/// with its own material) draw it.
struct SetupMeshHoverboard {
    std::string id;
    engine::Ref<engine::GameObject> mesh;
};

/// Each time it becomes active, its parent takes the look of the board in use (`Modules.codeSkisUse`): the
/// first record with that code; with none the parent keeps the look it has.
class ChangeMeshHoverboard : public engine::Behaviour<ChangeMeshHoverboard> {
public:
    std::vector<SetupMeshHoverboard> listHoverboard;
    void OnEnable() override;

private:
    std::string shownId_;  // the board whose look the parent has now
};
