#include "tools/synth_sounds/clips.h"

namespace synth {

std::span<const ClipRecipe> AllClips() {
    static const ClipRecipe clips[] = {
        // The clips the game state holds, named after its fields.
        {"audioBackgrond", true, BackgroundMusic},
        {"audioRoadBonus", true, BonusRoadMusic},
        {"audioButton", false, Button},
        {"audioTapPlay", false, TapPlay},
        {"audioOpenBox", false, OpenBox},
        {"audioSwipeMove", false, SwipeMove},
        {"audioSwipeUp", false, SwipeUp},
        {"audioSwipeDown", false, SwipeDown},
        {"audioUpSkis", false, UpSkis},
        {"audioCollider", false, Collider},
        {"audioColliderDie", false, ColliderDie},
        {"audioSurprise", false, Surprise},
        {"audioShowMessage", false, ShowMessage},
        {"audioRocket", false, Rocket},
        {"audioCable", false, Cable},
        {"audioTrapoline", false, Trapoline},
        {"audioBrokenGlass", false, BrokenGlass},
        {"audioParReborn", false, ParReborn},
        {"audioParColSkis", false, ParColSkis},
        {"audioBonusText", false, BonusText},
        {"audioEatBonusBox", false, EatBonusBox},
        {"audioPoStart", false, PoStart},
        {"audioPoNear", false, PoNear},
        {"audioPoFar", false, PoFar},
        // Clips that scene objects carry: the coin and pickup effects and the barriers' horn. The coin
        // effect finds its pitch rule by the name "EatCoin".
        {"EatCoin", false, EatCoin},
        {"EatItem", false, EatItem},
        {"audioHorn", false, Horn},
    };
    return clips;
}

}  // namespace synth
