#include "game/ui/model_showcase.h"

#include "game/core/modules.h"
#include "game/runner/hero_controller.h"
#include "game/track/shadow_fixed.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace model_showcase {

const HeroController* FindCharacter(const std::string& code, int* index) {
    int i = 0;
    for (const auto& tpl : Modules::listHeroUse) {
        const auto* hero = tpl ? tpl->GetComponent<HeroController>() : nullptr;
        if (hero && hero->idHero == code) {
            if (index) *index = i;
            return hero;
        }
        ++i;
    }
    return nullptr;
}

void SetLayerDeep(engine::GameObject& object, int layer) {
    object.SetLayer(layer);
    for (engine::Transform* child : object.transform().Children()) SetLayerDeep(*child->gameObject(), layer);
}

engine::Camera* MakeCamera(engine::World& world, engine::Transform& parent, const char* name,
                           engine::Vector3 localPosition, int width, int height, int layer) {
    engine::GameObject* o = world.CreateObject(name, &parent);
    auto* camera = o->AddComponent<engine::Camera>();
    camera->targetTexture = engine::Texture::RenderTarget(width, height);
    camera->clearFlags = engine::CameraClear::SolidColor;
    camera->backgroundColor = {0, 0, 0, 0};  // the panel under the picture shows behind the character
    camera->fieldOfView = 30;                // degrees, vertical
    camera->farClipPlane = 30;
    camera->curvedWorld = false;
    camera->depth = -2;
    camera->cullingMask = layer >= 0 ? engine::Camera::LayerBit(layer) : 0;
    o->transform().SetLocalPosition(localPosition);
    return camera;
}

uint32_t PictureOf(const engine::Camera& camera) {
    return engine::UiPainter::TextureId(camera.targetTexture);
}

engine::GameObject* CopyCharacter(engine::World& world, const HeroController& hero, engine::Transform& parent,
                                  const char* name) {
    engine::GameObject* copy = world.Instantiate(hero.gameObject(), &parent, false);
    copy->SetActive(false);
    copy->name = name;
    if (auto* controller = copy->GetComponent<HeroController>()) controller->SetupShowMenu(2);
    if (auto* shadow = copy->GetComponent<ShadowFixed>()) world.Destroy(shadow);
    return copy;
}

}  // namespace model_showcase
