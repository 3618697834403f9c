// Transforms: local and world placement, the cached world matrix, parents and children.
#include "platform/scene/scene.h"

#include <algorithm>

#include "platform/log/log.h"

namespace engine {

namespace {
void Warn(const char* what, std::string_view name) {
    LogWarning("scene: ", what, " '", name, "'");
}
}  // namespace

// --------------------------------------------------------------------------------------------- Transform

void Transform::MarkDirty(bool rotation) {
    // The descendants' stamps take this version through changeStamp, so only the world matrices are marked.
    version_ = ++owner_->world_->transformVersion_;
    if (rotation) frameVersion_ = version_;
    localDirty_ = true;
    MarkWorldDirty(rotation);
}

void Transform::MarkWorldDirty(bool rotation) {
    // Below a dirty transform every one is dirty (a world matrix is made from its parent's, which is made
    // first), and below one whose rotation is to be made every one's is, so the walk stops there.
    if (dirty_ && (rotationDirty_ || !rotation)) return;
    dirty_ = true;
    rotationDirty_ = rotationDirty_ || rotation;
    for (Transform* c : children_) c->MarkWorldDirty(rotation);
}

void Transform::SetLocalPosition(Vector3 p) {
    localPosition_ = p;
    MarkDirty(false);
}

void Transform::SetLocalRotation(Quaternion q) {
    localRotation_ = q.Normalized();
    // The remembered angles no longer describe this rotation, so LocalEulerAngles must derive them
    // from the quaternion again.
    eulerHintValid_ = false;
    MarkDirty();
}

// Angles set through SetLocalEulerAngles come back exactly as given: 370 degrees reads as 370,
// where a conversion from the quaternion could give an equal rotation in other numbers.
Vector3 Transform::LocalEulerAngles() const {
    if (eulerHintValid_) return eulerHint_;
    return localRotation_.EulerAngles();
}

void Transform::SetLocalEulerAngles(Vector3 e) {
    localRotation_ = Quaternion::Euler(e);
    eulerHint_ = e;
    eulerHintValid_ = true;
    MarkDirty();
}

void Transform::SetLocalScale(Vector3 s) {
    localScale_ = s;
    MarkDirty();
}

void Transform::UpdateWorld() const {
    if (localDirty_) {
        localMatrix_ = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
        localDirty_ = false;
    }
    const Matrix4x4& local = localMatrix_;
    // The parent's matrix is made first, and its rotation with it.
    localToWorld_ = parent_ ? parent_->LocalToWorldMatrix() * local : local;
    if (rotationDirty_) {
        worldRotation_ = parent_ ? (parent_->worldRotation_ * localRotation_).Normalized() : localRotation_;
        rotationDirty_ = false;
    }
    dirty_ = false;
}

void Transform::SetPosition(Vector3 p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

// World rotation is parent times local, so the local part is the parent's inverse times the wanted
// rotation, in that order.
void Transform::SetRotation(Quaternion q) {
    SetLocalRotation(parent_ ? parent_->Rotation().Inverse() * q : q);
}

// Multiplies the scales up the parent chain and ignores rotation, so under a rotated parent with
// uneven scale the result is an approximation.
Vector3 Transform::LossyScale() const {
    Vector3 s = localScale_;
    for (Transform* p = parent_; p; p = p->parent_) s = Scale(s, p->localScale_);
    return s;
}

void Transform::Translate(Vector3 delta, bool worldSpace) {
    if (worldSpace)
        SetPosition(Position() + delta);
    else
        SetPosition(Position() + Rotation() * delta);
}

void Transform::Rotate(Vector3 euler) {
    SetLocalRotation(localRotation_ * Quaternion::Euler(euler));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // A cycle would keep the walks up the parent chain, such as Root and LossyScale, from ending.
    if (parent && (parent == this || parent->IsChildOf(this))) {
        Warn("refused a parent inside its own subtree for", owner_->name);
        return;
    }
    // The world placement must be read before the links change, since afterwards it would be
    // computed under the new parent.
    Vector3 wp = Position();
    Quaternion wr = Rotation();
    Vector3 ws = LossyScale();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        if (parent_) {
            localPosition_ = parent_->InverseTransformPoint(wp);
            localRotation_ = (parent_->Rotation().Inverse() * wr).Normalized();
            Vector3 ps = parent_->LossyScale();
            // Undoes the new parent's scale per axis: a world scale of 6 under a parent scale of 2
            // becomes 3. An axis where the parent is 0 keeps the world value instead of dividing
            // by zero.
            localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                           ps.z != 0 ? ws.z / ps.z : ws.z};
        } else {
            localPosition_ = wp;
            localRotation_ = wr;
            localScale_ = ws;
        }
        eulerHintValid_ = false;
    }
    dirty_ = false;  // force the full propagation below
    MarkDirty();
    // A transform without a parent counts as having an active one, unless its owner is a template.
    bool parentActive = parent_ ? parent_->owner_->activeInHierarchy_ : !owner_->isTemplate_;
    owner_->RefreshActive(parentActive);
}

Transform* Transform::Root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    std::erase(s, this);
    // The size is taken after the removal, so the index is the final place: moving A to 2 in A, B,
    // C gives B, C, A. An index out of range, negative ones included, means last.
    if (index < 0 || index > static_cast<int>(s.size())) index = static_cast<int>(s.size());
    s.insert(s.begin() + index, this);
}

// Walks one name per level, taking the first live child that matches and never backtracking, so a
// later sibling of the same name is not searched. An empty path gives null, and "a/" finds the
// same child as "a".
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : t->children_)
            if (!c->owner_->destroyed_ && c->owner_->name == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        t = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return t == this ? nullptr : const_cast<Transform*>(t);
}

// Searches depth first, so a deep match under an early child wins over a direct child further on.
// A destroyed child hides its whole subtree.
Transform* Transform::FindDeep(std::string_view name) const {
    for (Transform* c : children_) {
        if (c->owner_->destroyed_) continue;
        if (c->owner_->name == name) return c;
        if (Transform* t = c->FindDeep(name)) return t;
    }
    return nullptr;
}

// A transform counts as a child of itself here.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

}  // namespace engine
