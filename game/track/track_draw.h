// The draw an object runs when its piece is laid, shared by barriers and items for their alternates.
#pragma once

namespace engine {
class GameObject;
}

namespace track_draw {
/// Activates `other` and runs its draw: its barrier's, else its item's, else each direct child is activated
/// and runs its item's draw. Nothing for null.
void RunAlternate(engine::GameObject* other);
/// Draw of a shown object of a piece: its barrier's CallStart, else its item's. False when it has neither.
bool RunShown(engine::GameObject* shown);
/// Whether an object laid now stays out of its piece because of the run state: during the tutorial, outside
/// play (menu, start, flight, a bonus scene without the bonus road) when its nearest depth `frontZ` is within
/// rangeTakeOff, and in any other state.
bool LeftOutWhenLaid(float frontZ);
/// Uniform whole number in 0..99 from the world's one random source.
int Draw100(engine::GameObject& any);
}  // namespace track_draw
