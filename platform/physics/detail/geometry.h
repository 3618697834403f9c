// Collider shapes in world units and the exact tests the queries need: bounds, ray hits, sphere overlaps.
#pragma once

#include <vector>

#include "platform/math/math.h"
#include "platform/physics/physics.h"

namespace engine::physics_detail {

/// A rigid placement: p -> position + rotation * p.
struct Pose {
    Vector3 position;
    Quaternion rotation;

    Vector3 Apply(Vector3 p) const { return position + rotation * p; }
    Vector3 InverseApply(Vector3 p) const { return rotation.Inverse() * (p - position); }
    Pose operator*(const Pose& o) const { return {Apply(o.position), (rotation * o.rotation).Normalized()}; }
    Pose Inverse() const {
        Quaternion inv = rotation.Inverse();
        return {inv * -position, inv};
    }
};

struct Plane {
    Vector3 normal;  ///< outward, unit
    float offset;    ///< points p inside have Dot(normal, p) <= offset
};

/// A collider's shape with the object's scale applied, in the collider's own frame (origin at its centre).
struct ShapeGeometry {
    Collider::Shape shape = Collider::Shape::Box;
    Vector3 halfExtents{0.5f, 0.5f, 0.5f};  ///< box
    float radius = 0.5f;                    ///< sphere, capsule
    float halfSegment = 0;                  ///< capsule: half the distance between the cap centres
    int axis = 1;                           ///< capsule
    std::vector<Vector3> points;            ///< convex hull vertices
    std::vector<Plane> planes;              ///< convex hull faces
    std::vector<int> faceStart;             ///< convex: first index in faceVertices of each face (+ end)
    std::vector<int> faceVertices;          ///< convex: vertex indices of the faces, counter-clockwise

    /// Same size settings (convex: the same scaled points).
    bool SameAs(const ShapeGeometry& o) const;
};

/// The shape of `collider` under a world scale of `scale`.
ShapeGeometry MakeGeometry(const Collider& collider, Vector3 scale);
/// Fills the hull's vertices, planes and faces from its points; false when they span no volume.
bool BuildHull(ShapeGeometry& g, const std::vector<Vector3>& points);
/// The placement of the collider's frame: its object's world pose moved by the scaled centre.
Pose ColliderPose(const Collider& collider, const Transform& t, Vector3 scale);

Bounds WorldBounds(const ShapeGeometry& g, const Pose& pose);
/// The first entry of a ray (unit `dir`) into the shape within [0, maxDistance]; false when the origin is
/// inside the shape or the ray misses.
bool RayShape(const ShapeGeometry& g, const Pose& pose, Vector3 origin, Vector3 dir, float maxDistance,
              float& distance, Vector3& normal);
/// Whether a sphere touches or overlaps the shape.
bool SphereTouchesShape(const ShapeGeometry& g, const Pose& pose, Vector3 center, float radius);

}  // namespace engine::physics_detail
