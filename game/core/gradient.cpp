#include "game/core/gradient.h"

#include <algorithm>

void Gradient::ModifyMesh(engine::ui::UIMesh& mesh) {
    auto& vertices = mesh.vertices;
    if (vertices.empty()) return;
    auto along = [this](const engine::ui::UIVertex& v) {
        return GradientType == Type::Vertical ? v.position.y : v.position.x;
    };
    // The lowest and highest coordinate along the gradient's axis.
    float lowest = along(vertices[0]), highest = lowest;
    for (size_t i = vertices.size() - 1; i >= 1; --i) {
        const float at = along(vertices[i]);
        if (at > highest)
            highest = at;
        else if (at < lowest)
            lowest = at;
    }
    const float span = highest - lowest;
    auto blend = [](uint8_t from, uint8_t to, float t) {
        return static_cast<uint8_t>(
            std::clamp(static_cast<float>(from) + (static_cast<float>(to) - from) * t, 0.0f, 255.0f));
    };
    for (engine::ui::UIVertex& v : vertices) {
        const float t =
            std::clamp(span > 0 ? (along(v) - lowest) / span - Offset : 0.0f - Offset, 0.0f, 1.0f);
        v.color = {blend(EndColor.r, StartColor.r, t), blend(EndColor.g, StartColor.g, t),
                   blend(EndColor.b, StartColor.b, t), blend(EndColor.a, StartColor.a, t)};
    }
}
