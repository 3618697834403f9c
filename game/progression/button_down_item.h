// An unfolding list entry of the shop: its down button grows the entry from its folded height to its open
// height over a few physics steps, showing the details below the fold, and folds the other open entries of
// the list. The entry is the button's grandparent (Entry/AllElements/ButDown), a row of a scrolling list.
#pragma once

#include "platform/scene/scene.h"

namespace engine::ui {
class LayoutElement;
class ScrollRect;
}  // namespace engine::ui

class ButtonDownItem : public engine::Behaviour<ButtonDownItem> {
public:
    /// The list's container, whose children are the entries; none: the entry's parent.
    engine::Ref<engine::GameObject> listItems;
    float minHeightItem = 80;   ///< folded height, reference units
    float maxHeightItem = 160;  ///< open height, reference units
    int timeRun = 10;           ///< physics steps of a fold or an unfold
    bool statusOpen = false;
    /// What moves up with an entry opened low on the screen (the list's content); none: `listItems`.
    engine::Ref<engine::GameObject> objParent;
    engine::Ref<engine::ui::ScrollRect> myScrollrect;  ///< the scrolling view; none: the nearest above
    /// Reference height (from the bottom of the screen) below which a press opening the entry pulls the
    /// list up by the growth, so that what unfolds stays in view.
    float pointWorld = -1;
    float originElas = 0, originDeceler = 0;  ///< the view's elasticity and deceleration, taken at start
    engine::Ref<engine::ui::LayoutElement>
        layoutEdit;       ///< the entry's layout element; none: the grandparent's
    float stepRun = 0;    ///< height change per physics step
    bool mesRun = false;  ///< a fold or an unfold is running
    int runTime = 0;      ///< steps of it done
    int typeRun = 1;      ///< 1 opening, -1 closing
    bool pullUp = false;

    void Start() override;
    void FixedUpdate() override;
    /// A fold or an unfold cut short (the page left) ends at once where it was going.
    void OnDisable() override;

    /// The down button: a folded entry opens, an open one that is not moving folds.
    void ButtonClick();
    void ButtonDown();
    void ButtonUp();
    /// Folds every other open entry of the list that is not moving.
    void CloseItemOther();
    /// The view neither springs back nor coasts while an entry grows (it would fight the growth).
    void TurnOffEffectScroll();
    void TurnOnEffectScroll();

    static void RegisterMethods(engine::MethodList<ButtonDownItem>& m);

private:
    void FindLinks();
    void Finish();
    void SetHeight(float height);
};
