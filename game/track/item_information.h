// A pickup item standing on a track piece (or placed in the air): its draw when the piece is laid, its spin,
// its reveal as the hero comes near and its retirement behind the hero.
#pragma once

#include <string>

#include "game/core/types.h"
#include "platform/scene/scene.h"

class ItemInformation : public engine::Behaviour<ItemInformation> {
public:
    TypeItems typeItem = TypeItems::coin;
    int percentShow = 100;  ///< chance in percent that the item stands when its piece is laid
    engine::Ref<engine::GameObject> objectOther;  ///< alternate shown when the item does not stand
    engine::Ref<engine::GameObject> pointFllow;   ///< follow point for the camera (gates)
    engine::Ref<engine::GameObject> meshShow;     ///< the visible model that spins
    float speedRotate = 50;                       ///< degrees per second about the model's vertical axis
    bool heightItem = false;                      ///< floats in the air; shown only while the hero flies
    std::string valueText;                        ///< a challenge letter's letter
    int indexText = -1;                           ///< that letter's position in the word
    bool checkShowItems = false;                  ///< waiting to be revealed
    bool startNow = false;                        ///< the item stands and runs

    /// The item's draw: it stands (waiting to be revealed for coins and high items), gives way to its
    /// alternate, or is switched off.
    void CallStart();
    /// Stops the item and turns its model back to zero rotation (taken, pulled in, cleared).
    void ResetItem();
    /// Reveals a waiting coin or high item once it is ahead within reach.
    void UpdateShowItems();
    /// Spin, retirement, reveal.
    void FixedUpdate() override;

    static void RegisterMethods(engine::MethodList<ItemInformation>& m) {
        m.Add<&ItemInformation::CallStart>("CallStart")
            .Add<&ItemInformation::ResetItem>("ResetItem")
            .Add<&ItemInformation::UpdateShowItems>("UpdateShowItems");
    }

private:
    // The turn of one fixed step, made again only when the angle changes (the same turn as Rotate makes).
    bool turnMade_ = false;
    float turnAngle_ = 0;
    engine::Quaternion turn_{};
    void SetChildrenActive(bool active);
    void ReplaceMesh(const engine::Ref<engine::GameObject>& model);
};
