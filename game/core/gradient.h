// A two-colour gradient over a UI text or image: the banners colour their texts with it.
#pragma once

#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

/// Every vertex of the element on the same object gets a colour blended from `EndColor` at the bottom (or
/// left) edge to `StartColor` at the top (or right) edge, moved by `Offset`.
class Gradient : public engine::Behaviour<Gradient>, public engine::ui::MeshModifier {
public:
    enum class Type { Vertical = 0, Horizontal = 1 };

    Type GradientType = Type::Vertical;
    float Offset = 0;
    engine::ui::Color32 StartColor{255, 255, 255, 255};
    engine::ui::Color32 EndColor{0, 0, 0, 255};

    void ModifyMesh(engine::ui::UIMesh& mesh) override;
};
