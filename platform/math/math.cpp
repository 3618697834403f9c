/*
 * Implements the longer rotation, matrix, smoothing and number-formatting routines. Rotations pass
 * through matrix elements named mRC (row, column): EulerAngles reads angles from them,
 * LookRotation builds them from three axes and converts back to a quaternion. TRS, the matrix
 * product and InverseAffine share the column-major layout, where elements 12 to 14 hold the
 * translation. The functions keep no state; SmoothDamp's velocity belongs to the caller.
 */
#include "platform/math/math.h"

#include <charconv>

namespace engine {

Vector3 Quaternion::EulerAngles() const {
    // Rotation matrix of q, then decompose R = Ry * Rx * Rz.
    float xx = x * x, yy = y * y, zz = z * z;
    float xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
    float m00 = 1 - 2 * (yy + zz), m01 = 2 * (xy - wz), m02 = 2 * (xz + wy);
    float m10 = 2 * (xy + wz), m11 = 1 - 2 * (xx + zz), m12 = 2 * (yz - wx);
    float m20 = 2 * (xz - wy), m21 = 2 * (yz + wx), m22 = 1 - 2 * (xx + yy);
    (void)m01;
    (void)m21;
    // With R = Ry Rx Rz: m12 = -sin(ax), m02 = sin(ay)cos(ax), m22 = cos(ay)cos(ax),
    // m10 = cos(ax)sin(az), m11 = cos(ax)cos(az).
    float sx = Mathf::Clamp(-m12, -1.0f, 1.0f);
    float ax = std::asin(sx);
    float ay, az;
    if (std::fabs(sx) < 0.99999f) {
        ay = std::atan2(m02, m22);
        az = std::atan2(m10, m11);
    } else {
        // Gimbal lock: fold z into y.
        ay = std::atan2(-m20, m00);
        az = 0;
    }
    auto wrap = [](float deg) {
        float r = std::fmod(deg, 360.0f);
        // fmod keeps the sign, so -90 becomes 270. A tiny negative angle plus 360 can round to
        // exactly 360, which the next check turns into 0.
        if (r < 0) r += 360.0f;
        if (r >= 360.0f) r -= 360.0f;
        return r;
    };
    return {wrap(ax * kRad2Deg), wrap(ay * kRad2Deg), wrap(az * kRad2Deg)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.Normalized();
    // Normalized() returns an exact zero vector for very short input, so comparing with 0 is
    // reliable here and below.
    if (f.SqrMagnitude() == 0) return Identity();
    Vector3 r = Cross(up, f).Normalized();
    // When up is parallel to forward the cross product vanishes, so +z stands in for up. If
    // forward lies along z as well, +x is used as the right axis.
    if (r.SqrMagnitude() == 0) r = Cross(Vector3{0, 0, 1}, f).Normalized();
    if (r.SqrMagnitude() == 0) r = {1, 0, 0};
    Vector3 u = Cross(f, r);
    // Columns r, u, f form the rotation matrix.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    // The branches choose a large component to divide by, since s is four times that component. A
    // half turn about y has trace -1 and w = 0; it takes the m11 branch, where s = 4 and y = 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    float cosom = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation; flipping b makes the blend take the shorter way round.
    if (cosom < 0) {
        cosom = -cosom;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    float s0, s1;
    // For nearly equal rotations sin(omega) approaches 0, so a linear blend replaces the division.
    // This also keeps a cosom rounded above 1 away from acos.
    if (1.0f - cosom > 1e-5f) {
        float omega = std::acos(cosom);
        float sinom = std::sin(omega);
        s0 = std::sin((1 - t) * omega) / sinom;
        s1 = std::sin(t * omega) / sinom;
    } else {
        s0 = 1 - t;
        s1 = t;
    }
    return Quaternion{s0 * a.x + s1 * b.x, s0 * a.y + s1 * b.y, s0 * a.z + s1 * b.z, s0 * a.w + s1 * b.w}
        .Normalized();
}

// Scales first, then rotates, then translates. q must have unit length, as it is not normalized
// here.
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z, wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x4 r;
    r.m[0] = (1 - 2 * (yy + zz)) * s.x;
    r.m[1] = 2 * (xy + wz) * s.x;
    r.m[2] = 2 * (xz - wy) * s.x;
    r.m[3] = 0;
    r.m[4] = 2 * (xy - wz) * s.y;
    r.m[5] = (1 - 2 * (xx + zz)) * s.y;
    r.m[6] = 2 * (yz + wx) * s.y;
    r.m[7] = 0;
    r.m[8] = 2 * (xz + wy) * s.z;
    r.m[9] = 2 * (yz - wx) * s.z;
    r.m[10] = (1 - 2 * (xx + yy)) * s.z;
    r.m[11] = 0;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    r.m[15] = 1;
    return r;
}

// The product applies o first, then this matrix.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float v = 0;
            for (int k = 0; k < 4; ++k) v += m[k * 4 + row] * o.m[c * 4 + k];
            r.m[c * 4 + row] = v;
        }
    return r;
}

Matrix4x4 Matrix4x4::InverseAffine() const {
    // Inverse of the upper 3x3 by cofactors, then the translation.
    const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    Matrix4x4 r;
    // A matrix that cannot be inverted, such as one with a zero scale, gives the identity.
    if (std::fabs(det) < 1e-20f) return r;
    float inv = 1.0f / det;
    r.m[0] = (e * i - f * h) * inv;
    r.m[4] = (c * h - b * i) * inv;
    r.m[8] = (b * f - c * e) * inv;
    r.m[1] = (f * g - d * i) * inv;
    r.m[5] = (a * i - c * g) * inv;
    r.m[9] = (c * d - a * f) * inv;
    r.m[2] = (d * h - e * g) * inv;
    r.m[6] = (b * g - a * h) * inv;
    r.m[10] = (a * e - b * d) * inv;
    Vector3 t{m[12], m[13], m[14]};
    // Since p' = A p + t, the inverse offset is -(A^-1 t). MultiplyVector ignores translation, so
    // r can be used before its own is set.
    Vector3 it = r.MultiplyVector(t);
    r.m[12] = -it.x;
    r.m[13] = -it.y;
    r.m[14] = -it.z;
    return r;
}

namespace Mathf {

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // Approximates exp(-x) without calling exp: x = 1 gives 1 / 2.715, about 0.368.
    float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * k;
    float result = target + (change + temp) * k;
    // Never overshoot: a result past the target lands on it.
    if ((target - current > 0.0f) == (result > target)) {
        result = target;
        velocity = 0;
    }
    return result;
}

Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float deltaTime) {
    return {SmoothDamp(current.x, target.x, velocity.x, smoothTime, deltaTime),
            SmoothDamp(current.y, target.y, velocity.y, smoothTime, deltaTime),
            SmoothDamp(current.z, target.z, velocity.z, smoothTime, deltaTime)};
}

}  // namespace Mathf

std::string FloatToString(float v) {
    char buf[64];
    float mag = std::fabs(v);
    std::to_chars_result res;
    // Zero is excluded from the exponent form, so it prints as "0"; 1e15 prints as "1e+15".
    if (v != 0 && (mag >= 1e15f || mag < 1e-5f) && std::isfinite(v))
        res = std::to_chars(buf, buf + sizeof buf, v);
    else
        res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    // to_chars writes no terminator, so the length comes from res.ptr.
    return std::string(buf, res.ptr);
}

}  // namespace engine
