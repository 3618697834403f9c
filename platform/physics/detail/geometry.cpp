/*
 * Turns colliders into shape data with the scale baked in, then answers world bounds, ray and
 * sphere-overlap queries on it. MakeGeometry produces the data, using BuildHull for convex shapes,
 * and ColliderPose supplies the matching position and rotation, which the queries take separately.
 * Box and convex tests move the query into the shape's local space, while sphere and capsule tests
 * stay in world space. The convex queries rely on what BuildHull guarantees: outward unit plane
 * normals, and face vertices counter-clockwise around them.
 */
#include "platform/physics/detail/geometry.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::physics_detail {

namespace {

Vector3 Abs(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
float Axis(Vector3 v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}
Vector3 UnitAxis(int i) {
    return i == 0 ? Vector3{1, 0, 0} : (i == 1 ? Vector3{0, 1, 0} : Vector3{0, 0, 1});
}

/// The capsule's segment in world space.
void CapsuleSegment(const ShapeGeometry& g, const Pose& pose, Vector3& a, Vector3& b) {
    Vector3 dir = pose.rotation * UnitAxis(g.axis);
    // halfSegment reaches from the middle to a cap centre and leaves out the radius, so a and b
    // are the centres of the end spheres.
    a = pose.position - dir * g.halfSegment;
    b = pose.position + dir * g.halfSegment;
}

Vector3 ClosestOnSegment(Vector3 p, Vector3 a, Vector3 b) {
    Vector3 ab = b - a;
    float len2 = ab.SqrMagnitude();
    // A capsule as short as its own diameter has a zero-length segment; returning here avoids
    // dividing by zero.
    if (len2 <= 0) return a;
    float t = Mathf::Clamp01(Dot(p - a, ab) / len2);
    return a + ab * t;
}

/// Distance from p to a convex planar polygon (vertices counter-clockwise around `normal`).
float DistanceToFace(Vector3 p, const ShapeGeometry& g, size_t face) {
    const Plane& plane = g.planes[face];
    // faceStart holds one entry more than there are faces, so face + 1 is valid for the last face
    // too.
    int begin = g.faceStart[face], end = g.faceStart[face + 1];
    bool inside = true;
    for (int i = begin; i < end; ++i) {
        Vector3 a = g.points[static_cast<size_t>(g.faceVertices[static_cast<size_t>(i)])];
        Vector3 b =
            g.points[static_cast<size_t>(g.faceVertices[static_cast<size_t>(i + 1 < end ? i + 1 : begin)])];
        // Outside this edge when p lies on the outer side of the plane through the edge and the face normal.
        if (Dot(Cross(b - a, plane.normal), p - a) > 0) {
            inside = false;
            break;
        }
    }
    // Within the edges, the nearest point is the projection onto the plane, so the plane distance
    // is exact.
    if (inside) return std::fabs(Dot(plane.normal, p) - plane.offset);
    // Past an edge, the nearest point lies on the outline, so the smallest distance to an edge
    // segment is the answer.
    float best = std::numeric_limits<float>::infinity();
    for (int i = begin; i < end; ++i) {
        Vector3 a = g.points[static_cast<size_t>(g.faceVertices[static_cast<size_t>(i)])];
        Vector3 b =
            g.points[static_cast<size_t>(g.faceVertices[static_cast<size_t>(i + 1 < end ? i + 1 : begin)])];
        best = std::min(best, (p - ClosestOnSegment(p, a, b)).Magnitude());
    }
    return best;
}

}  // namespace

// Compares just the fields that the shape uses, with exact float equality. For convex shapes the
// points must also match in order; planes and faces are derived from them and need no check.
bool ShapeGeometry::SameAs(const ShapeGeometry& o) const {
    if (shape != o.shape) return false;
    switch (shape) {
        case Collider::Shape::Box:
            return halfExtents == o.halfExtents;
        case Collider::Shape::Sphere:
            return radius == o.radius;
        case Collider::Shape::Capsule:
            return radius == o.radius && halfSegment == o.halfSegment && axis == o.axis;
        case Collider::Shape::Convex:
            return points == o.points;
    }
    return false;
}

// Fills points, planes and faces from a point cloud, and returns false when the points enclose no
// volume. The arrays are cleared first, so the same g can be passed again after a failed try.
bool BuildHull(ShapeGeometry& g, const std::vector<Vector3>& input) {
    g.points.clear();
    g.planes.clear();
    g.faceStart.clear();
    g.faceVertices.clear();
    // Four points are the least that can enclose a volume, and the check also protects input[0]
    // below.
    if (input.size() < 4) return false;
    btConvexHullComputer hull;
    // Bullet reads the vectors as raw floats at this stride, so the struct must be three packed
    // floats.
    static_assert(sizeof(Vector3) == 3 * sizeof(float));
    hull.compute(&input[0].x, static_cast<int>(sizeof(Vector3)), static_cast<int>(input.size()), 0, 0);
    if (hull.vertices.size() < 4 || hull.faces.size() < 4) return false;
    Vector3 centroid{};
    for (int i = 0; i < hull.vertices.size(); ++i) {
        const btVector3& v = hull.vertices[i];
        g.points.push_back({v.x(), v.y(), v.z()});
        centroid += g.points.back();
    }
    // The average of the hull's vertices lies inside it, which gives a reference point for telling
    // outward from inward.
    centroid = centroid / static_cast<float>(g.points.size());
    for (int f = 0; f < hull.faces.size(); ++f) {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* e = first;
        int start = static_cast<int>(g.faceVertices.size());
        // Follows the edge links around the face back to the first edge. The limit of 1024
        // vertices ends the walk even if the links do not close.
        do {
            g.faceVertices.push_back(e->getSourceVertex());
            e = e->getNextEdgeOfFace();
        } while (e != first && g.faceVertices.size() - static_cast<size_t>(start) < 1024);
        // Newell's normal of the polygon, turned outward.
        Vector3 n{};
        int count = static_cast<int>(g.faceVertices.size()) - start;
        for (int i = 0; i < count; ++i) {
            Vector3 a = g.points[static_cast<size_t>(g.faceVertices[static_cast<size_t>(start + i)])];
            Vector3 b =
                g.points[static_cast<size_t>(g.faceVertices[static_cast<size_t>(start + (i + 1) % count)])];
            // Summing over every edge keeps the normal stable when some corners are nearly in
            // line. The unit square (0,0), (1,0), (1,1), (0,1) in the xy plane gives (0, 0, 2):
            // twice its area, pointing to the side from which the order is counter-clockwise.
            n += Vector3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
        }
        Vector3 v0 = g.points[static_cast<size_t>(g.faceVertices[static_cast<size_t>(start)])];
        n = n.Normalized();
        // A face without area has no usable normal. Its vertices are taken back out so that the
        // next face starts at the right index.
        if (n == Vector3{} || count < 3) {
            g.faceVertices.resize(static_cast<size_t>(start));
            continue;
        }
        // The normal and the vertex order must flip together, because the edge test in
        // DistanceToFace depends on their agreement.
        if (Dot(n, v0 - centroid) < 0) {
            n = -n;
            std::reverse(g.faceVertices.begin() + start, g.faceVertices.end());
        }
        // Pushed in step with planes, so one face index serves both arrays even after faces were
        // skipped.
        g.faceStart.push_back(start);
        g.planes.push_back({n, Dot(n, v0)});
    }
    // Closing entry that marks the end of the last face.
    g.faceStart.push_back(static_cast<int>(g.faceVertices.size()));
    return g.planes.size() >= 4;
}

ShapeGeometry MakeGeometry(const Collider& collider, Vector3 scale) {
    ShapeGeometry g;
    g.shape = collider.shape();
    Vector3 a = Abs(scale);
    switch (g.shape) {
        case Collider::Shape::Box: {
            const auto& box = static_cast<const BoxCollider&>(collider);
            // Abs makes mirrored scales and negative sizes give the same box: size (2, 4, 6) at
            // scale (1, -1, 2) becomes half extents (1, 2, 6).
            g.halfExtents = Abs(Scale(box.size(), scale)) * 0.5f;
            break;
        }
        case Collider::Shape::Sphere: {
            const auto& s = static_cast<const SphereCollider&>(collider);
            // A sphere cannot become an ellipsoid here, so the largest scale wins: radius 0.5 at
            // scale (1, 3, 2) becomes 1.5.
            g.radius = std::fabs(s.radius()) * std::max({a.x, a.y, a.z});
            break;
        }
        case Collider::Shape::Capsule: {
            const auto& c = static_cast<const CapsuleCollider&>(collider);
            g.axis = c.direction();
            float across = 0;
            for (int i = 0; i < 3; ++i)
                if (i != g.axis) across = std::max(across, Axis(a, i));
            g.radius = std::fabs(c.radius()) * across;
            // The height includes both caps, so it cannot drop below the diameter. Radius 0.5,
            // height 2 along y at scale (2, 3, 1) gives radius 1, height 6 and halfSegment 2. With
            // height 0.5 the scaled 1.5 is raised to 2, halfSegment is 0 and a sphere remains.
            float height = std::max(std::fabs(c.height()) * Axis(a, g.axis), 2 * g.radius);
            g.halfSegment = height * 0.5f - g.radius;
            break;
        }
        case Collider::Shape::Convex: {
            const auto& c = static_cast<const ConvexCollider&>(collider);
            std::vector<Vector3> pts;
            pts.reserve(c.points().size());
            // Scaled before the hull is built, so BuildHull orients the faces correctly even when
            // a negative scale mirrors the points.
            for (Vector3 p : c.points()) pts.push_back(Scale(p, scale));
            if (!BuildHull(g, pts)) {
                // Degenerate input: a tiny box at the centre keeps the collider usable.
                std::vector<Vector3> box;
                // The three low bits of i pick the sign on x, y and z, so 5 gives (+, -, +).
                for (int i = 0; i < 8; ++i)
                    box.push_back(
                        {i & 1 ? 0.005f : -0.005f, i & 2 ? 0.005f : -0.005f, i & 4 ? 0.005f : -0.005f});
                BuildHull(g, box);
            }
            break;
        }
    }
    return g;
}

Pose ColliderPose(const Collider& collider, const Transform& t, Vector3 scale) {
    Quaternion r = t.Rotation();
    // The centre offset is scaled, then rotated. The pose carries no scale, so pass the same one
    // as to MakeGeometry or the offset and size will disagree.
    return {t.Position() + r * Scale(collider.center(), scale), r};
}

Bounds WorldBounds(const ShapeGeometry& g, const Pose& pose) {
    switch (g.shape) {
        case Collider::Shape::Box: {
            Vector3 ax = pose.rotation * Vector3{1, 0, 0}, ay = pose.rotation * Vector3{0, 1, 0},
                    az = pose.rotation * Vector3{0, 0, 1};
            // Adds up how far each rotated half axis reaches along the world axes. A cube with
            // half extents 1 turned 45 degrees about z reaches 0.707 + 0.707 = 1.414 in x.
            Vector3 e = Abs(ax) * g.halfExtents.x + Abs(ay) * g.halfExtents.y + Abs(az) * g.halfExtents.z;
            return {pose.position, e};
        }
        case Collider::Shape::Sphere:
            return {pose.position, {g.radius, g.radius, g.radius}};
        case Collider::Shape::Capsule: {
            Vector3 dir = pose.rotation * UnitAxis(g.axis);
            return {pose.position, Abs(dir) * g.halfSegment + Vector3{g.radius, g.radius, g.radius}};
        }
        case Collider::Shape::Convex: {
            if (g.points.empty()) return {pose.position, {}};
            // Starts as a point at the first vertex, so the box does not stretch to include some
            // unrelated position.
            Bounds b{pose.Apply(g.points[0]), {}};
            for (Vector3 p : g.points) b.Encapsulate(pose.Apply(p));
            return b;
        }
    }
    return {pose.position, {}};
}

// Finds where a ray first enters the shape; one that starts inside misses. dir must be unit
// length, since the sphere and capsule equations leave out its squared length. distance and normal
// are written only on a hit.
bool RayShape(const ShapeGeometry& g, const Pose& pose, Vector3 origin, Vector3 dir, float maxDistance,
              float& distance, Vector3& normal) {
    switch (g.shape) {
        case Collider::Shape::Box: {
            Vector3 o = pose.InverseApply(origin);
            // A direction takes the rotation alone; the position must not shift it.
            Vector3 d = pose.rotation.Inverse() * dir;
            float tEnter = -std::numeric_limits<float>::infinity(),
                  tExit = std::numeric_limits<float>::infinity();
            Vector3 nEnter{};
            for (int i = 0; i < 3; ++i) {
                float oi = Axis(o, i), di = Axis(d, i), hi = Axis(g.halfExtents, i);
                // A ray parallel to this pair of faces either lies outside them and misses, or is
                // not limited by them. This also avoids dividing by almost zero.
                if (std::fabs(di) < 1e-12f) {
                    if (oi < -hi || oi > hi) return false;
                    continue;
                }
                // Distances to the two faces of this axis. From -5 moving along + towards half
                // extent 1 they are 4 and 6; from +5 moving along - they come out as 6 and 4, so
                // they are swapped and the normal points to +.
                float t1 = (-hi - oi) / di, t2 = (hi - oi) / di;
                float sign = -1;  // entering through the -axis face when moving along +axis
                if (t1 > t2) {
                    std::swap(t1, t2);
                    sign = 1;
                }
                if (t1 > tEnter) {
                    tEnter = t1;
                    nEnter = UnitAxis(i) * sign;
                }
                tExit = std::min(tExit, t2);
                // The ray leaves one pair of faces before it has entered another, so it passes by
                // the box.
                if (tEnter > tExit) return false;
            }
            if (tEnter < 0 || tEnter > maxDistance) return false;
            distance = tEnter;
            normal = pose.rotation * nEnter;
            return true;
        }
        case Collider::Shape::Sphere: {
            Vector3 oc = origin - pose.position;
            float b = Dot(oc, dir);
            float c = oc.SqrMagnitude() - g.radius * g.radius;
            if (c < 0) return false;  // inside
            float disc = b * b - c;
            if (disc < 0) return false;
            // The smaller root is the entry point. Aimed at the centre from 5 away with radius 1,
            // b is -5, c is 24 and disc is 1, so t is 4.
            float t = -b - std::sqrt(disc);
            if (t < 0 || t > maxDistance) return false;
            distance = t;
            normal = (origin + dir * t - pose.position).Normalized();
            return true;
        }
        case Collider::Shape::Capsule: {
            Vector3 a, b;
            CapsuleSegment(g, pose, a, b);
            float r = g.radius;
            if ((origin - ClosestOnSegment(origin, a, b)).SqrMagnitude() < r * r) return false;
            float t = -1;
            Vector3 ba = b - a, oa = origin - a;
            float baba = Dot(ba, ba);
            if (baba > 1e-12f) {
                float bard = Dot(ba, dir), baoa = Dot(ba, oa), rdoa = Dot(dir, oa), oaoa = Dot(oa, oa);
                // Quadratic for the endless cylinder around the segment, multiplied through by
                // baba to avoid a division. qa nears zero when the ray runs along the axis, where
                // just the caps can be hit.
                float qa = baba - bard * bard, qb = baba * rdoa - baoa * bard;
                float qc = baba * oaoa - baoa * baoa - r * r * baba;
                float h = qb * qb - qa * qc;
                if (h >= 0 && qa > 1e-12f) {
                    float tc = (-qb - std::sqrt(h)) / qa;
                    // Position along the axis times the segment length squared, so the side wall
                    // spans 0 to baba. For a segment from y = -1 to 1, radius 0.5 and a ray from
                    // (-3, 0.5, 0) along +x, tc is 2.5 and y is 3 out of 4: a side hit.
                    float y = baoa + tc * bard;
                    if (y > 0 && y < baba) t = tc;
                }
            }
            if (t < 0) {
                // The caps: the nearer hit of the two end spheres.
                for (Vector3 centre : {a, b}) {
                    Vector3 oc = origin - centre;
                    float qb = Dot(oc, dir), qc = oc.SqrMagnitude() - r * r;
                    float h = qb * qb - qc;
                    if (h < 0) continue;
                    float tc = -qb - std::sqrt(h);
                    if (tc >= 0 && (t < 0 || tc < t)) t = tc;
                }
            }
            if (t < 0 || t > maxDistance) return false;
            Vector3 p = origin + dir * t;
            distance = t;
            // Pointing away from the nearest segment point gives the right normal on both side and
            // caps.
            normal = (p - ClosestOnSegment(p, a, b)).Normalized();
            return true;
        }
        case Collider::Shape::Convex: {
            Vector3 o = pose.InverseApply(origin);
            Vector3 d = pose.rotation.Inverse() * dir;
            float tEnter = -std::numeric_limits<float>::infinity(),
                  tExit = std::numeric_limits<float>::infinity();
            Vector3 nEnter{};
            for (const Plane& pl : g.planes) {
                float denom = Dot(pl.normal, d);
                float dist = Dot(pl.normal, o) - pl.offset;
                if (std::fabs(denom) < 1e-12f) {
                    if (dist > 0) return false;
                    continue;
                }
                float t = -dist / denom;
                // Planes facing the ray push the entry later and those facing away pull the exit
                // earlier; the last plane entered supplies the normal.
                if (denom < 0) {
                    if (t > tEnter) {
                        tEnter = t;
                        nEnter = pl.normal;
                    }
                } else {
                    tExit = std::min(tExit, t);
                }
                if (tEnter > tExit) return false;
            }
            if (tEnter < 0 || tEnter > maxDistance) return false;
            distance = tEnter;
            normal = pose.rotation * nEnter;
            return true;
        }
    }
    return false;
}

// Contact at exactly the radius counts as touching, as does a sphere wholly inside the shape.
bool SphereTouchesShape(const ShapeGeometry& g, const Pose& pose, Vector3 center, float radius) {
    switch (g.shape) {
        case Collider::Shape::Box: {
            Vector3 c = pose.InverseApply(center);
            // Clamping gives the box point nearest to the centre. A centre inside the box clamps
            // to itself, so the distance is zero.
            Vector3 q{Mathf::Clamp(c.x, -g.halfExtents.x, g.halfExtents.x),
                      Mathf::Clamp(c.y, -g.halfExtents.y, g.halfExtents.y),
                      Mathf::Clamp(c.z, -g.halfExtents.z, g.halfExtents.z)};
            return (c - q).SqrMagnitude() <= radius * radius;
        }
        case Collider::Shape::Sphere: {
            float r = radius + g.radius;
            return (center - pose.position).SqrMagnitude() <= r * r;
        }
        case Collider::Shape::Capsule: {
            Vector3 a, b;
            CapsuleSegment(g, pose, a, b);
            float r = radius + g.radius;
            return (center - ClosestOnSegment(center, a, b)).SqrMagnitude() <= r * r;
        }
        case Collider::Shape::Convex: {
            Vector3 c = pose.InverseApply(center);
            // The largest signed plane distance: zero or less means that the centre is behind
            // every face.
            float outside = -std::numeric_limits<float>::infinity();
            for (const Plane& pl : g.planes) outside = std::max(outside, Dot(pl.normal, c) - pl.offset);
            if (outside <= 0) return true;
            if (outside > radius) return false;  // a face plane separates them
            float best = std::numeric_limits<float>::infinity();
            // Beyond an edge or corner the plane distance is too small, so the true distance to
            // each face in front of the centre is measured. For a cube with half extents 1, centre
            // (2, 2, 0) and radius 1.2, the plane distance 1 passes but the edge is 1.414 away, so
            // they do not touch.
            for (size_t f = 0; f < g.planes.size(); ++f)
                if (Dot(g.planes[f].normal, c) - g.planes[f].offset > 0)
                    best = std::min(best, DistanceToFace(c, g, f));
            return best <= radius;
        }
    }
    return false;
}

}  // namespace engine::physics_detail
