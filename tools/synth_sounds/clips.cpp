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
        // The characters' voices, by their catalogue codes: the character page plays one when its
        // character is chosen.
        {"audioHero001", false, [] { return HeroVoice(1); }},
        {"audioHero002", false, [] { return HeroVoice(2); }},
        {"audioHero003", false, [] { return HeroVoice(3); }},
        {"audioHero004", false, [] { return HeroVoice(4); }},
        {"audioHero005", false, [] { return HeroVoice(5); }},
        {"audioHero006", false, [] { return HeroVoice(6); }},
        {"audioHero007", false, [] { return HeroVoice(7); }},
    };
    return clips;
}

}  // namespace synth
