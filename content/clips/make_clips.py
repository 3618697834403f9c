#!/usr/bin/env python3
"""Writes the clip files of this folder from the key poses below.

Every clip is a list of key poses on the shared humanoid skeleton (../characters/skeleton.json). Each clip
writes the full pose (the local Euler angles of every bone and the local positions of Root and Hips), so a
clip never leaves a bone where the clip before it put it. Curves are Hermite with tangents that flatten at
turning points (no overshoot) and wrap around in looping clips (no hitch at the seam).

    python3 content/clips/make_clips.py              # rewrites the *.json files here
    python3 content/clips/make_clips.py --preview D  # also draws every clip as stick figures, D/<clip>.png

Axes (the game's): +x right, +y up, +z ahead; the character faces +z. Euler angles in degrees, z then x then
y. On a bone hanging down (legs, arms): +x swings it back, -x forward; on the left arm or leg -z swings it
out to the left, on the right ones +z to the right. On the spine: +x leans forward, +y turns right, +z
leans left. Knees bend with +x, elbows with -x.
"""
import json
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SKELETON = json.load(open(os.path.join(HERE, "..", "characters", "skeleton.json")))
BONES = [b["name"] for b in SKELETON["bones"]]
REST = {b["name"]: tuple(b["position"]) for b in SKELETON["bones"]}
POSITIONED = ("Root", "Hips")  # bones whose local position the clips move

# ------------------------------------------------------------------------------------------------ poses


class Pose:
    """Local Euler angles per bone (missing: 0) and local positions of Root and Hips (missing: rest)."""

    def __init__(self, rot=None, pos=None):
        self.rot = dict(rot or {})
        self.pos = dict(pos or {})

    def copy(self):
        return Pose(self.rot, self.pos)

    def r(self, bone):
        return self.rot.get(bone, (0.0, 0.0, 0.0))

    def p(self, bone):
        return self.pos.get(bone, REST[bone])


def P(base=None, **kw):
    """A pose: `base` with bones replaced. Bone=(x, y, z) sets angles; RootPos / HipsPos set positions."""
    out = base.copy() if base else Pose()
    for key, value in kw.items():
        value = tuple(float(v) for v in value)
        if key.endswith("Pos"):
            out.pos[key[:-3]] = value
        else:
            assert key in REST, key
            out.rot[key] = value
    return out


def add(pose, **kw):
    """Adds angles (and position offsets) to a pose."""
    out = pose.copy()
    for key, value in kw.items():
        if key.endswith("Pos"):
            b = key[:-3]
            out.pos[b] = tuple(a + d for a, d in zip(out.p(b), value))
        else:
            out.rot[key] = tuple(a + d for a, d in zip(out.r(key), value))
    return out


def swap_side(name):
    """The same bone on the other side (UpperArmL <-> UpperArmR)."""
    if name.endswith("L") and name[:-1] + "R" in REST:
        return name[:-1] + "R"
    if name.endswith("R") and name[:-1] + "L" in REST:
        return name[:-1] + "L"
    return name


def mirror(pose):
    """The same pose seen in a mirror across x = 0."""
    out = Pose()
    for b, (x, y, z) in pose.rot.items():
        out.rot[swap_side(b)] = (x, -y, -z)
    for b, (x, y, z) in pose.pos.items():
        out.pos[swap_side(b)] = (-x, y, z)
    return out


def blend(a, b, t):
    out = Pose()
    for bone in BONES:
        ra, rb = a.r(bone), b.r(bone)
        if bone in a.rot or bone in b.rot:
            out.rot[bone] = tuple(x + (y - x) * t for x, y in zip(ra, rb))
        if bone in POSITIONED and (bone in a.pos or bone in b.pos):
            out.pos[bone] = tuple(x + (y - x) * t for x, y in zip(a.p(bone), b.p(bone)))
    return out


# Forward kinematics (for poses that must touch the street, and for the preview).


def quat_euler(e):
    def axis(ax, deg):
        h = math.radians(deg) / 2
        s, c = math.sin(h), math.cos(h)
        return (c, s * ax[0], s * ax[1], s * ax[2])
    qx, qy, qz = axis((1, 0, 0), e[0]), axis((0, 1, 0), e[1]), axis((0, 0, 1), e[2])
    return qmul(qmul(qy, qx), qz)


def qmul(a, b):
    aw, ax, ay, az = a
    bw, bx, by, bz = b
    return (aw * bw - ax * bx - ay * by - az * bz, aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx, aw * bz + ax * by - ay * bx + az * bw)


def qrot(q, v):
    w, x, y, z = q
    r = qmul(qmul(q, (0, v[0], v[1], v[2])), (w, -x, -y, -z))
    return r[1:]


def world_pose(pose):
    """Joint and tail positions of every bone."""
    parent = {b["name"]: b["parent"] for b in SKELETON["bones"]}
    tail = {b["name"]: tuple(b["tail"]) for b in SKELETON["bones"]}
    rot, pos, seg = {}, {}, {}
    for b in BONES:
        local = pose.p(b) if b in POSITIONED else REST[b]
        q = quat_euler(pose.r(b))
        if parent[b]:
            pq, pp = rot[parent[b]], pos[parent[b]]
            pos[b] = tuple(a + c for a, c in zip(pp, qrot(pq, local)))
            rot[b] = qmul(pq, q)
        else:
            pos[b], rot[b] = local, q
        seg[b] = (pos[b], tuple(a + c for a, c in zip(pos[b], qrot(rot[b], tail[b]))))
    return seg


# Arms hang a little away from the body; elbows soft.
NEUTRAL = P(UpperArmL=(0, 0, -7), UpperArmR=(0, 0, 7), LowerArmL=(-10, 0, 0), LowerArmR=(-10, 0, 0))

# The right hand holds the magnet out in front, whatever the rest does.
MAGNET_ARM = dict(UpperArmR=(-80, 0, 6), LowerArmR=(-14, 0, 0),
                  HandR=(0, -80, 0))


def with_magnet(keys):
    return [(t, P(p, **MAGNET_ARM)) for t, p in keys]


# -- running (one cycle: left foot lands at 0, right foot at half the cycle)
def run_poses(lean=12.0, stride=1.0, pump=1.0, bounce=1.0, hips=0.95):
    contact = P(NEUTRAL, HipsPos=(0, hips - 0.06 * bounce, 0), Hips=(0, 8, 0), Spine=(lean, -4, 0),
                Chest=(4, -10, 0), Neck=(-lean * 0.6, 3, 0), Head=(-lean * 0.45, 3, 0),
                UpperLegL=(-32 * stride, 0, 0), LowerLegL=(14, 0, 0), FootL=(12, 0, 0),
                UpperLegR=(28 * stride, 0, 0), LowerLegR=(80 * stride, 0, 0), FootR=(25, 0, 0),
                UpperArmR=(-55 * pump, 0, 8), LowerArmR=(-85, 0, 0),
                UpperArmL=(40 * pump, 0, -8), LowerArmL=(-40, 0, 0))
    passing = P(NEUTRAL, HipsPos=(0, hips + 0.01 * bounce, 0), Spine=(lean, 0, 0), Chest=(4, 0, 0),
                Neck=(-lean * 0.6, 0, 0), Head=(-lean * 0.45, 0, 0),
                UpperLegL=(12 * stride, 0, 0), LowerLegL=(40, 0, 0), FootL=(20, 0, 0),
                UpperLegR=(-45 * stride, 0, 0), LowerLegR=(105 * stride, 0, 0), FootR=(15, 0, 0),
                UpperArmR=(-10 * pump, 0, 8), LowerArmR=(-80, 0, 0),
                UpperArmL=(5 * pump, 0, -8), LowerArmL=(-60, 0, 0))
    return contact, passing


RUN0, RUN1 = run_poses()


def run_cycle(length, poses=(RUN0, RUN1), cycles=1):
    a, b = poses
    keys = []
    step = length / (4 * cycles)
    seq = [a, b, mirror(a), mirror(b)]
    for i in range(4 * cycles):
        keys.append((i * step, seq[i % 4]))
    keys.append((length, a))
    return keys


CROUCH = P(NEUTRAL, HipsPos=(0, 0.8, 0), Spine=(28, 0, 0), Chest=(6, 0, 0), Neck=(-14, 0, 0), Head=(-10, 0, 0),
           UpperLegL=(-38, 0, -3), LowerLegL=(72, 0, 0), FootL=(-30, 0, 0),
           UpperLegR=(-38, 0, 3), LowerLegR=(72, 0, 0), FootR=(-30, 0, 0),
           UpperArmL=(50, 0, -12), LowerArmL=(-25, 0, 0), UpperArmR=(50, 0, 12), LowerArmR=(-25, 0, 0))
TAKEOFF = P(NEUTRAL, HipsPos=(0, 1.0, 0), Spine=(4, 0, 0), Neck=(-4, 0, 0), Head=(-6, 0, 0),
            UpperLegL=(6, 0, -2), LowerLegL=(12, 0, 0), FootL=(35, 0, 0),
            UpperLegR=(10, 0, 2), LowerLegR=(20, 0, 0), FootR=(35, 0, 0),
            UpperArmL=(-130, 0, -15), LowerArmL=(-20, 0, 0), UpperArmR=(-130, 0, 15), LowerArmR=(-20, 0, 0))
TUCK = P(NEUTRAL, HipsPos=(0, 1.05, 0), Spine=(24, 0, 0), Chest=(14, 0, 0), Neck=(-6, 0, 0), Head=(-10, 0, 0),
         UpperLegL=(-100, 0, -6), LowerLegL=(125, 0, 0), FootL=(20, 0, 0),
         UpperLegR=(-100, 0, 6), LowerLegR=(125, 0, 0), FootR=(20, 0, 0),
         UpperArmL=(-55, 0, -20), LowerArmL=(-70, 0, 0), UpperArmR=(-55, 0, 20), LowerArmR=(-70, 0, 0))
OPEN = P(NEUTRAL, HipsPos=(0, 1.0, 0), Spine=(6, 0, 0), Neck=(-4, 0, 0), Head=(-8, 0, 0),
         UpperLegL=(-34, 0, -4), LowerLegL=(45, 0, 0), FootL=(5, 0, 0),
         UpperLegR=(-10, 0, 4), LowerLegR=(38, 0, 0), FootR=(10, 0, 0),
         UpperArmL=(-25, 0, -65), LowerArmL=(-20, 0, 0), UpperArmR=(-25, 0, 65), LowerArmR=(-20, 0, 0))
# Coming down, ready to land: held until the landing.
DESCEND = P(NEUTRAL, HipsPos=(0, 0.97, 0), Spine=(8, 0, 0), Neck=(-6, 0, 0), Head=(-6, 0, 0),
            UpperLegL=(-26, 0, -3), LowerLegL=(34, 0, 0), FootL=(2, 0, 0),
            UpperLegR=(-6, 0, 3), LowerLegR=(42, 0, 0), FootR=(12, 0, 0),
            UpperArmL=(-20, 0, -55), LowerArmL=(-25, 0, 0), UpperArmR=(-20, 0, 55), LowerArmR=(-25, 0, 0))
STAR = P(NEUTRAL, HipsPos=(0, 1.0, 0), Spine=(-6, 0, 0), Head=(-4, 0, 0),
         UpperLegL=(0, 0, -28), LowerLegL=(8, 0, 0), FootL=(30, 0, 0),
         UpperLegR=(0, 0, 28), LowerLegR=(8, 0, 0), FootR=(30, 0, 0),
         UpperArmL=(0, 0, -150), LowerArmL=(-8, 0, 0), UpperArmR=(0, 0, 150), LowerArmR=(-8, 0, 0))
FALLHOLD = P(NEUTRAL, HipsPos=(0, 0.98, 0), Spine=(-4, 0, 0), Neck=(-8, 0, 0), Head=(-14, 0, 0),
             UpperLegL=(-30, 0, -8), LowerLegL=(45, 0, 0), FootL=(10, 0, 0),
             UpperLegR=(4, 0, 8), LowerLegR=(40, 0, 0), FootR=(20, 0, 0),
             UpperArmL=(-20, 0, -125), LowerArmL=(-30, 0, 0), UpperArmR=(-20, 0, 125), LowerArmR=(-30, 0, 0))

# -- on the hoverboard: the board hangs under Root, which the board clips lift off the street
BOARD_LIFT = 0.3
BOARD0 = P(NEUTRAL, RootPos=(0, BOARD_LIFT, 0), Root=(0, 0, 3), HipsPos=(0, 0.84, 0), Hips=(0, -14, 0),
           Spine=(16, 8, 0), Chest=(6, 6, 0), Neck=(-10, 0, 0), Head=(-10, 0, 0),
           UpperLegL=(-32, 4, -6), LowerLegL=(62, 0, 0), FootL=(-30, 0, 4),
           UpperLegR=(-22, 4, 10), LowerLegR=(50, 0, 0), FootR=(-28, 0, -6),
           UpperArmL=(-15, 0, -48), LowerArmL=(-25, 0, 0), UpperArmR=(10, 0, 42), LowerArmR=(-22, 0, 0))
BOARD1 = add(P(BOARD0, Root=(0, 0, -3)), HipsPos=(0, 0.03, 0), Spine=(-3, -4, 0),
             UpperArmL=(10, 0, 10), UpperArmR=(-10, 0, -8), Head=(0, 4, 0))
BOARD_DUCK = P(BOARD0, HipsPos=(0, 0.52, 0), Hips=(0, -10, 0), Spine=(42, 4, 0), Chest=(14, 0, 0),
               Neck=(-24, 0, 0), Head=(-20, 0, 0),
               UpperLegL=(-78, 4, -10), LowerLegL=(128, 0, 0), FootL=(-45, 0, 0),
               UpperLegR=(-70, 4, 12), LowerLegR=(120, 0, 0), FootR=(-45, 0, 0),
               UpperArmR=(-35, 0, 14), LowerArmR=(-45, 0, 0),
               UpperArmL=(-10, 0, -60), LowerArmL=(-30, 0, 0))

# -- flights
JET0 = P(NEUTRAL, Hips=(42, 0, 0), Spine=(-8, 0, 0), Chest=(-6, 0, 0), Neck=(-22, 0, 0), Head=(-18, 0, 0),
         HipsPos=(0, 1.0, 0),
         UpperLegL=(6, 0, -4), LowerLegL=(22, 0, 0), FootL=(35, 0, 0),
         UpperLegR=(-4, 0, 4), LowerLegR=(40, 0, 0), FootR=(35, 0, 0),
         UpperArmL=(48, 0, -18), LowerArmL=(-20, 0, 0), UpperArmR=(48, 0, 18), LowerArmR=(-20, 0, 0))
JET1 = add(P(JET0, UpperLegL=(-4, 0, -4), LowerLegL=(40, 0, 0), UpperLegR=(6, 0, 4),
             LowerLegR=(22, 0, 0)), HipsPos=(0, 0.06, 0), Hips=(-3, 0, 0))
BIKE0 = P(NEUTRAL, HipsPos=(0, 0.9, 0), Spine=(22, 0, 0), Chest=(10, 0, 0), Neck=(-20, 0, 0), Head=(-14, 0, 0),
          UpperLegL=(-82, 0, -10), LowerLegL=(78, 0, 0), FootL=(-5, 0, 0),
          UpperLegR=(-82, 0, 10), LowerLegR=(78, 0, 0), FootR=(-5, 0, 0),
          UpperArmL=(-62, 0, -12), LowerArmL=(-32, 0, 0), UpperArmR=(-62, 0, 12), LowerArmR=(-32, 0, 0))
BIKE1 = add(BIKE0, HipsPos=(0, 0.03, 0), Spine=(-3, 0, 0), Head=(3, 0, 0), UpperArmL=(3, 0, 0),
            UpperArmR=(3, 0, 0))

# -- balloon: hanging from its string with both hands
HANG = P(NEUTRAL, HipsPos=(0, 0.95, 0), Spine=(-4, 0, 0), Neck=(-10, 0, 0), Head=(-18, 0, 0),
         UpperArmL=(-172, 0, 6), LowerArmL=(-6, 0, 0), UpperArmR=(-172, 0, -6), LowerArmR=(-6, 0, 0),
         UpperLegL=(-14, 0, -4), LowerLegL=(26, 0, 0), FootL=(30, 0, 0),
         UpperLegR=(4, 0, 4), LowerLegR=(34, 0, 0), FootR=(35, 0, 0))

# -- menus
STAND = P(NEUTRAL, HipsPos=(0, 0.94, 0), UpperLegL=(-3, 0, -3), LowerLegL=(5, 0, 0), FootL=(-2, 0, 0),
          UpperLegR=(-3, 0, 3), LowerLegR=(5, 0, 0), FootR=(-2, 0, 0))


# ------------------------------------------------------------------------------------------------ clips

CLIPS = []  # (file, clip dict)


def clip(file, name, keys, wrap="once", length=None, events=()):
    length = keys[-1][0] if length is None else length
    CLIPS.append((file, dict(name=name, keys=keys, wrap=wrap, length=length, events=list(events))))


def scaled(keys, factor):
    return [(t * factor, p) for t, p in keys]


def sided(file, name_left, name_right, keys_left, keys_right_override=None, **kw):
    """A left clip and its mirror for the right; the first and last key are kept as they are on both."""
    clip(file, name_left, keys_left, **kw)
    right = keys_right_override or [(t, p if i in (0, len(keys_left) - 1) else mirror(p))
                                    for i, (t, p) in enumerate(keys_left)]
    clip(file, name_right, right, **kw)


# ---- runs (looped at run speed, 1.75: a stride cycle of 0.57 s)
clip("hero_run.json", "HeroRun", run_cycle(1.0), wrap="loop")
clip("hero_run.json", "HeroRunMagnet", with_magnet(run_cycle(1.0)), wrap="loop")
BOARD_RUN = [(0, BOARD0), (1.0, BOARD1), (2.0, BOARD0)]
clip("hero_board.json", "HeroBoardRun", BOARD_RUN, wrap="loop")
clip("hero_board.json", "HeroBoardRunMagnet", with_magnet(BOARD_RUN), wrap="loop")
JET_FLY = [(0, JET0), (0.6, JET1), (1.2, JET0)]
clip("hero_flight.json", "HeroJetpackFly", JET_FLY, wrap="loop")
clip("hero_flight.json", "HeroJetpackFlyMagnet", with_magnet(JET_FLY), wrap="loop")
BIKE_RIDE = [(0, BIKE0), (0.6, BIKE1), (1.2, BIKE0)]
clip("hero_flight.json", "HeroHoverbikeRide", BIKE_RIDE, wrap="loop")
clip("hero_flight.json", "HeroHoverbikeRideMagnet", with_magnet(BIKE_RIDE), wrap="loop")

# Trampoline: a star jump and a tucked forward somersault; once at 3 (1.2 s) when taken, looped otherwise.
clip("hero_flight.json", "HeroTrampolineJump", [
    (0, STAR),
    (0.5, P(blend(STAR, TUCK, 0.5), Hips=(40, 0, 0))),
    (1.4, P(TUCK, Hips=(200, 0, 0))),
    (2.2, P(blend(TUCK, STAR, 0.4), Hips=(330, 0, 0))),
    (2.7, P(STAR, Hips=(360, 0, 0))),
    (3.6, P(STAR, Hips=(360, 0, 0))),
], wrap="loop")

# Bonus road: a fist-pumping leap into the run (once at 3: 1 s).
clip("hero_run.json", "HeroBonusRun", [
    (0, RUN0),
    (0.8, P(CROUCH, UpperArmL=(-20, 0, -150), UpperArmR=(-20, 0, 150), LowerArmL=(-40, 0, 0),
            LowerArmR=(-40, 0, 0))),
    (1.5, P(TUCK, UpperArmL=(-10, 0, -160), UpperArmR=(-10, 0, 160), LowerArmL=(-20, 0, 0),
            LowerArmR=(-20, 0, 0), Head=(-20, 0, 0))),
    (2.3, DESCEND),
    (3.0, RUN0),
])

# ---- jumps (once at 5.25: 0.8 s, then the last pose holds until the landing)
JUMP_A = [(0, CROUCH), (0.5, TAKEOFF), (1.6, TUCK), (2.8, OPEN), (4.2, DESCEND)]
JUMP_B = [(0, CROUCH), (0.5, TAKEOFF),
          (1.5, P(OPEN, HipsPos=(0, 1.02, 0), Hips=(0, 10, 0), Spine=(10, -8, 0),
                  UpperLegL=(-75, 0, -4), LowerLegL=(10, 0, 0), FootL=(30, 0, 0),
                  UpperLegR=(40, 0, 4), LowerLegR=(70, 0, 0), FootR=(30, 0, 0),
                  UpperArmL=(30, 0, -70), UpperArmR=(-60, 0, 60))),
          (2.6, P(OPEN, HipsPos=(0, 1.02, 0), Hips=(0, -10, 0), Spine=(10, 8, 0),
                  UpperLegR=(-75, 0, 4), LowerLegR=(10, 0, 0), FootR=(30, 0, 0),
                  UpperLegL=(40, 0, -4), LowerLegL=(70, 0, 0), FootL=(30, 0, 0),
                  UpperArmR=(30, 0, 70), UpperArmL=(-60, 0, -60))),
          (4.2, DESCEND)]
clip("hero_jump.json", "HeroJumpA", JUMP_A)
clip("hero_jump.json", "HeroJumpB", JUMP_B)
clip("hero_jump.json", "HeroJumpMagnetA", with_magnet(JUMP_A))
clip("hero_jump.json", "HeroJumpMagnetB", with_magnet(JUMP_B))
# Super sneakers: running on air, looped at 6 (0.5 s a cycle).
AIR0, AIR1 = run_poses(lean=6, stride=1.5, pump=1.4, bounce=0, hips=1.0)
AIR_RUN = run_cycle(3.0, poses=(P(AIR0, UpperArmL=(60, 0, -40), UpperArmR=(-90, 0, 40)),
                                P(AIR1, UpperArmL=(0, 0, -60), UpperArmR=(-20, 0, 60))))
clip("hero_jump.json", "HeroJumpPower", AIR_RUN, wrap="loop")
clip("hero_jump.json", "HeroJumpMagnetPower", with_magnet(AIR_RUN), wrap="loop")

# Hoverboard jumps (once at 5.25: 0.8 s): an ollie with a grab, and a full turn.
BOARD_POP = P(BOARD0, Root=(-14, 0, 0), HipsPos=(0, 0.9, 0), UpperArmL=(-40, 0, -60), UpperArmR=(-30, 0, 60))
BOARD_GRAB = P(BOARD_DUCK, RootPos=(0, BOARD_LIFT + 0.35, 0), Root=(4, 0, 0), HipsPos=(0, 0.62, 0),
               UpperArmL=(-30, 0, -100), LowerArmL=(-20, 0, 0))
BOARD_LAND = P(BOARD0, HipsPos=(0, 0.8, 0), UpperArmL=(-20, 0, -70), UpperArmR=(-10, 0, 65))
BOARD_JUMP_A = [(0, BOARD0), (0.5, BOARD_POP), (1.5, BOARD_GRAB), (2.8, P(BOARD0, Root=(6, 0, 0))), (4.2, BOARD_LAND)]
BOARD_SPIN = [(0, BOARD0), (0.5, BOARD_POP),
              (1.3, P(BOARD_GRAB, Root=(0, 150, 0), UpperArmR=(-20, 0, 30), LowerArmR=(-60, 0, 0))),
              (2.3, P(BOARD_GRAB, Root=(0, 300, 0))),
              (2.9, P(BOARD0, Root=(0, 360, 0))), (4.2, P(BOARD_LAND, Root=(0, 360, 0)))]
clip("hero_board.json", "HeroBoardJumpA", BOARD_JUMP_A)
clip("hero_board.json", "HeroBoardJumpSpin", BOARD_SPIN)
clip("hero_board.json", "HeroBoardJumpMagnetA", with_magnet(BOARD_JUMP_A))
clip("hero_board.json", "HeroBoardJumpSpinMagnet", with_magnet(BOARD_SPIN))

# ---- rolls (once at 3: 0.8 s; the whole body keeps under half height from 0.1 s to 0.7 s)
ROLL_BALL = P(TUCK, Spine=(55, 0, 0), Chest=(30, 0, 0), Neck=(25, 0, 0), Head=(15, 0, 0),
              UpperLegL=(-120, 0, -6), LowerLegL=(140, 0, 0), UpperLegR=(-120, 0, 6),
              LowerLegR=(140, 0, 0), UpperArmL=(-70, 0, -15), UpperArmR=(-70, 0, 15),
              LowerArmL=(-80, 0, 0), LowerArmR=(-80, 0, 0))


def rolled(angle):
    """The ball turned forward by `angle`, set down on the street and centred over the feet's place."""
    ball = P(ROLL_BALL, Hips=(angle, 0, 0), HipsPos=(0, 0, 0))
    points = [p for a, e in world_pose(ball).values() for p in (a, e)]
    low = min(p[1] for p in points)
    mid = (min(p[2] for p in points) + max(p[2] for p in points)) / 2
    return P(ball, HipsPos=(0, 0.02 - low, -mid))


ROLL_A = [(0, RUN0)] + [(0.3 + i * 0.1, rolled(40 + i * 20)) for i in range(16)] + [
          (2.05, P(CROUCH, Hips=(360, 0, 0), HipsPos=(0, 0.68, 0))),
          (2.4, P(RUN0, Hips=(360, 8, 0)))]
SLIDE = P(NEUTRAL, HipsPos=(0, 0.2, 0), Hips=(-60, 0, 0), Spine=(8, 0, 0), Chest=(6, 0, 0), Neck=(24, 0, 0),
          Head=(18, 0, 0),
          UpperLegL=(-28, 0, -4), LowerLegL=(8, 0, 0), FootL=(10, 0, 0),
          UpperLegR=(-30, 0, 25), LowerLegR=(150, 0, 0), FootR=(-60, 0, 0),
          UpperArmL=(40, 0, -35), LowerArmL=(-10, 0, 0), UpperArmR=(-70, 0, 50), LowerArmR=(-30, 0, 0))
SLIDE_UP = P(SLIDE, HipsPos=(0, 0.56, 0), Hips=(-20, 0, 0), Spine=(20, 0, 0), Neck=(0, 0, 0), Head=(0, 0, 0),
             UpperLegL=(-60, 0, -4), LowerLegL=(60, 0, 0), UpperLegR=(-45, 0, 12), LowerLegR=(125, 0, 0),
             FootR=(-45, 0, 0), UpperArmR=(-40, 0, 30))
ROLL_B = [(0, RUN0), (0.35, SLIDE), (1.7, add(SLIDE, HipsPos=(0, 0.02, 0), Head=(-4, 6, 0))), (1.9, SLIDE_UP),
          (2.1, P(CROUCH, HipsPos=(0, 0.7, 0), FootR=(-10, 0, 0))), (2.4, RUN0)]
clip("hero_roll.json", "HeroRollA", ROLL_A)
clip("hero_roll.json", "HeroRollB", ROLL_B)
clip("hero_roll.json", "HeroRollMagnetA", with_magnet(ROLL_A))
# Leaning back in the slide, the magnet is held lower so the hand stays under half height.
clip("hero_roll.json", "HeroRollMagnetB", [(t, P(p, UpperArmR=(-45, 0, 6)) if 0 < i < len(ROLL_B) - 1 else p)
                                           for i, (t, p) in enumerate(with_magnet(ROLL_B))])
BOARD_ROLL = [(0, BOARD0), (0.3, BOARD_DUCK), (1.9, add(BOARD_DUCK, Root=(0, 0, -4), HipsPos=(0, 0.02, 0))),
              (2.4, BOARD0)]
clip("hero_board.json", "HeroBoardDuck", BOARD_ROLL)
clip("hero_board.json", "HeroBoardDuckMagnet", with_magnet(BOARD_ROLL))

# ---- side steps (once at 2.25: 0.44 s, the time of a lane change at 11 to 12 units a second)
STEP_PUSH = P(RUN1, HipsPos=(0, 0.93, 0), Hips=(0, 0, 8), Spine=(12, -6, 12), Chest=(4, -4, 6), Neck=(-6, 0, -10),
              Head=(-6, 0, -8),
              UpperLegL=(-30, 0, -26), LowerLegL=(40, 0, 0), FootL=(10, 0, 0),
              UpperLegR=(14, 0, 14), LowerLegR=(55, 0, 0), FootR=(30, 0, 0),
              UpperArmL=(-20, 0, -40), LowerArmL=(-50, 0, 0), UpperArmR=(20, 0, 55), LowerArmR=(-40, 0, 0))
STEP_LAND = P(RUN0, HipsPos=(0, 0.86, 0), Hips=(0, 6, 4), Spine=(14, -4, 6), Chest=(4, -6, 2),
              UpperLegL=(-26, 0, -10), LowerLegL=(30, 0, 0), UpperLegR=(20, 0, 12),
              LowerLegR=(70, 0, 0))
STEP = [(0, RUN0), (0.35, STEP_PUSH), (0.7, STEP_LAND), (1.0, RUN0)]
sided("hero_step.json", "HeroStepLeft", "HeroStepRight", STEP)
sided("hero_step.json", "HeroStepLeftMagnet", "HeroStepRightMagnet", with_magnet(STEP),
      keys_right_override=with_magnet([(t, p if i in (0, 3) else mirror(p)) for i, (t, p) in enumerate(STEP)]))
BOARD_CARVE = P(BOARD0, Root=(0, -8, 20), HipsPos=(0, 0.78, 0), Spine=(20, 6, -6), Head=(-10, -6, -8),
                UpperArmL=(-40, 0, -70), UpperArmR=(20, 0, 30))
BOARD_STEP = [(0, BOARD0), (0.4, BOARD_CARVE), (0.7, add(BOARD_CARVE, Root=(0, 4, -8))), (1.0, BOARD0)]
sided("hero_board.json", "HeroBoardStepLeft", "HeroBoardStepRight", BOARD_STEP)
sided("hero_board.json", "HeroBoardStepLeftMagnet", "HeroBoardStepRightMagnet", with_magnet(BOARD_STEP),
      keys_right_override=with_magnet([(t, p if i in (0, 3) else mirror(p)) for i, (t, p) in enumerate(BOARD_STEP)]))
JET_BANK = P(JET0, Root=(0, -10, 24), Spine=(-8, -6, 6), UpperArmL=(30, 0, -40), UpperArmR=(60, 0, 10),
             UpperLegL=(10, 0, -12), UpperLegR=(-8, 0, -4))
JET_STEP = [(0, JET0), (0.4, JET_BANK), (0.7, add(JET_BANK, Root=(0, 4, -8))), (1.0, JET0)]
sided("hero_flight.json", "HeroJetpackStepLeft", "HeroJetpackStepRight", JET_STEP)
sided("hero_flight.json", "HeroJetpackStepLeftMagnet", "HeroJetpackStepRightMagnet", with_magnet(JET_STEP),
      keys_right_override=with_magnet([(t, p if i in (0, 3) else mirror(p)) for i, (t, p) in enumerate(JET_STEP)]))
BIKE_BANK = P(BIKE0, Root=(0, -6, 22), Spine=(22, -4, 4), Head=(-14, -8, -10))
BIKE_STEP = [(0, BIKE0), (0.4, BIKE_BANK), (0.7, add(BIKE_BANK, Root=(0, 3, -8))), (1.0, BIKE0)]
# A second hoverbike variant throws the outer leg out for balance.
BIKE_FLING = P(BIKE_BANK, UpperLegR=(-40, 0, 40), LowerLegR=(20, 0, 0), FootR=(20, 0, 0),
               UpperArmR=(-62, 0, 12))
BIKE_STEP_B = [(0, BIKE0), (0.4, BIKE_FLING), (0.7, add(BIKE_FLING, Root=(0, 3, -8))), (1.0, BIKE0)]
sided("hero_flight.json", "HeroHoverbikeStepLeft", "HeroHoverbikeStepRight", BIKE_STEP)
sided("hero_flight.json", "HeroHoverbikeStepLeftB", "HeroHoverbikeStepRightB", BIKE_STEP_B)
sided("hero_flight.json", "HeroHoverbikeStepLeftMagnet", "HeroHoverbikeStepRightMagnet", with_magnet(BIKE_STEP),
      keys_right_override=with_magnet([(t, p if i in (0, 3) else mirror(p)) for i, (t, p) in enumerate(BIKE_STEP)]))

# ---- wall rides on the hoverboard (once at 3: 0.8 s); the board's wall-side edge goes up
WALL = P(BOARD0, RootPos=(-0.25, BOARD_LIFT + 0.25, 0), Root=(0, 10, -34), HipsPos=(0, 0.78, 0),
         Spine=(18, 4, 14), Chest=(6, 0, 8), Head=(-12, -10, 12),
         UpperArmL=(-60, 0, -30), LowerArmL=(-40, 0, 0), UpperArmR=(-10, 0, 95), LowerArmR=(-10, 0, 0))
WALL_RIDE = [(0, BOARD0), (0.35, WALL), (1.7, add(WALL, HipsPos=(0, -0.04, 0), Root=(0, 0, 3))), (2.4, BOARD0)]
sided("hero_board.json", "HeroBoardWallLeft", "HeroBoardWallRight", WALL_RIDE)
sided("hero_board.json", "HeroBoardWallLeftMagnet", "HeroBoardWallRightMagnet", with_magnet(WALL_RIDE),
      keys_right_override=with_magnet([(t, p if i in (0, 3) else mirror(p)) for i, (t, p) in enumerate(WALL_RIDE)]))

# ---- falls (once at 3: 1 s of flailing, then the last pose holds until the landing)
FLAIL = P(FALLHOLD, UpperArmL=(-60, 0, -95), UpperArmR=(10, 0, 140), UpperLegL=(8, 0, -8),
          UpperLegR=(-34, 0, 8), LowerLegL=(50, 0, 0), LowerLegR=(40, 0, 0))
FALL = [(0, DESCEND), (0.75, FALLHOLD), (1.5, FLAIL), (2.25, mirror(FLAIL)), (3.0, FALLHOLD)]
clip("hero_fall.json", "HeroFall", FALL)
clip("hero_fall.json", "HeroFallMagnet", with_magnet(FALL))
BOARD_WOBBLE = P(BOARD0, HipsPos=(0, 0.76, 0), Root=(8, 0, 10), UpperArmL=(-40, 0, -110),
                 UpperArmR=(-10, 0, 80))
BOARD_FALL = [(0, BOARD0), (0.75, BOARD_WOBBLE), (1.5, mirror(BOARD_WOBBLE)), (2.25, BOARD_WOBBLE),
              (3.0, P(BOARD0, HipsPos=(0, 0.78, 0), UpperArmL=(-25, 0, -80), UpperArmR=(-15, 0, 75)))]
clip("hero_board.json", "HeroBoardFall", BOARD_FALL)
clip("hero_board.json", "HeroBoardFallMagnet", with_magnet(BOARD_FALL))
# Ends of flights (once at 3: 1 s), into a pose ready to land.
clip("hero_flight.json", "HeroJetpackLand", [(0, JET0), (1.2, P(blend(JET0, DESCEND, 0.6), Hips=(16, 0, 0))),
                                             (3.0, DESCEND)])
clip("hero_flight.json", "HeroTrampolineLand", [(0, STAR), (1.2, OPEN), (3.0, DESCEND)])
clip("hero_flight.json", "HeroHoverbikeLand", [(0, BIKE0), (0.9, P(CROUCH, HipsPos=(0, 1.0, 0))), (1.8, TAKEOFF),
                                               (3.0, DESCEND)])

# ---- hoverboard call-up (once at 3: 0.8 s): a hop, and the board comes up under the feet
clip("hero_board.json", "HeroBoardCall", [
    (0, RUN0), (0.5, P(CROUCH, HipsPos=(0, 0.84, 0))),
    (1.1, P(TUCK, RootPos=(0, BOARD_LIFT * 0.6, 0), HipsPos=(0, 1.1, 0),
            UpperArmL=(-30, 0, -120), UpperArmR=(-30, 0, 120))),
    (1.7, P(BOARD0, HipsPos=(0, 0.74, 0), UpperArmL=(-20, 0, -80), UpperArmR=(-10, 0, 75))),
    (2.4, BOARD0)])

# ---- looking back after a bump (once at 3: a run of two strides, 1.14 s, with the head turned back)
def look_back(turn):
    keys = run_cycle(3.43, cycles=2)
    out = []
    for t, p in keys:
        w = max(0.0, min(1.0, t / 0.6, (3.43 - t) / 0.6))
        out.append((t, add(p, Chest=(0, -22 * turn * w, 0), Neck=(0, -18 * turn * w, 0),
                           Head=(6 * w, -55 * turn * w, 0))))
    return out


clip("hero_run.json", "HeroLookLeft", look_back(1))
clip("hero_run.json", "HeroLookRight", look_back(-1))

# ---- crashes (once at 3)
# Front: a face-first stop, thrown backwards onto the back (1.2 s).
LIE_BACK = P(NEUTRAL, RootPos=(0, 0.16, 0), Root=(-90, 0, 0), HipsPos=(0, 0.95, 0), Neck=(12, 0, 0),
             Head=(10, 20, 0), UpperArmL=(-10, 0, -100), UpperArmR=(-10, 0, 80), LowerArmL=(-30, 0, 0),
             UpperLegL=(-20, 0, -10), LowerLegL=(40, 0, 0), UpperLegR=(0, 0, 12), LowerLegR=(10, 0, 0))
IMPACT = P(RUN1, Spine=(-25, 0, 0), Chest=(-10, 0, 0), Neck=(-30, 0, 0), Head=(-20, 0, 0),
           UpperArmL=(-140, 0, -30), UpperArmR=(-150, 0, 30), LowerArmL=(-20, 0, 0),
           LowerArmR=(-20, 0, 0), UpperLegL=(-20, 0, -5), UpperLegR=(-30, 0, 5))
clip("hero_crash.json", "HeroDieFront", [
    (0, RUN0), (0.3, IMPACT),
    (1.2, P(IMPACT, RootPos=(0, 0.1, -0.2), Root=(-45, 0, 0), HipsPos=(0, 0.8, 0),
            UpperLegL=(-50, 0, -5), LowerLegL=(60, 0, 0), UpperLegR=(-40, 0, 5), LowerLegR=(40, 0, 0))),
    (2.1, P(LIE_BACK, Neck=(-10, 0, 0))),
    (2.6, add(LIE_BACK, RootPos=(0, 0.08, 0), Root=(6, 0, 0))),
    (3.6, LIE_BACK)])
# Back: a stumble sideways and a fall forward onto the face (1.2 s).
LIE_FRONT = P(NEUTRAL, RootPos=(0, 0.16, 0), Root=(90, 0, 0), Neck=(-30, 0, 0), Head=(-20, -30, 0),
              UpperArmL=(-150, 0, -30), UpperArmR=(-120, 0, 40), LowerArmL=(-30, 0, 0),
              LowerArmR=(-60, 0, 0), UpperLegL=(0, 0, -10), UpperLegR=(10, 0, 10), LowerLegR=(30, 0, 0))
clip("hero_crash.json", "HeroDieBack", [
    (0, RUN0),
    (0.4, P(RUN1, Hips=(0, -20, 10), Spine=(35, -10, 10), UpperArmL=(-80, 0, -40), UpperArmR=(-90, 0, 60))),
    (1.2, P(CROUCH, Root=(40, -20, 0), Spine=(40, 0, 0), UpperArmL=(-110, 0, -30), UpperArmR=(-110, 0, 30))),
    (2.0, P(LIE_FRONT, Root=(90, -10, 0))),
    (2.5, add(LIE_FRONT, RootPos=(0, 0.06, 0), Root=(-5, -5, 0))),
    (3.6, P(LIE_FRONT, Root=(90, -10, 0)))])
# Back into the scene: blown back towards the camera and onto the glass (0.7 s; the crack follows).
clip("hero_crash.json", "HeroDieBackScene", [
    (0, RUN0), (0.3, IMPACT),
    (1.2, P(STAR, RootPos=(0, 3.5, -5.0), Root=(-40, 120, 0), Spine=(-20, 0, 0))),
    (2.1, P(STAR, RootPos=(0, 6.3, -10.2), Root=(-20, 180, 0), Spine=(-12, 0, 0), Head=(10, 0, 0),
            UpperArmL=(-40, 0, -120), UpperArmR=(-40, 0, 120)))])
# Caught by the guard: yanked back, hands up, down on the knees (1.2 s).
KNEEL = P(NEUTRAL, HipsPos=(0, 0.54, 0), Spine=(10, 0, 0), Neck=(20, 0, 0), Head=(16, 0, 0),
          UpperLegL=(0, 0, -4), LowerLegL=(92, 0, 0), FootL=(35, 0, 0),
          UpperLegR=(-8, 0, 4), LowerLegR=(98, 0, 0), FootR=(35, 0, 0),
          UpperArmL=(-20, 0, -120), LowerArmL=(-95, 0, 0), UpperArmR=(-20, 0, 120), LowerArmR=(-95, 0, 0))
clip("hero_crash.json", "HeroDieCatch", [
    (0, RUN0),
    (0.4, P(RUN1, Root=(-12, 0, 0), Spine=(-20, 0, 0), Neck=(-20, 0, 0), UpperArmL=(-120, 0, -40),
            UpperArmR=(-130, 0, 40))),
    (1.2, P(STAND, Spine=(-6, 0, 0), Head=(-10, 25, 0), UpperArmL=(-20, 0, -125), LowerArmL=(-90, 0, 0),
            UpperArmR=(-20, 0, 125), LowerArmR=(-90, 0, 0))),
    (2.4, P(KNEEL, HipsPos=(0, 0.66, 0))),
    (3.6, KNEEL)])

# ---- balloon
clip("hero_balloon.json", "HeroBalloonRise", [
    (0, RUN0), (0.9, P(HANG, UpperLegL=(-60, 0, -4), LowerLegL=(90, 0, 0), UpperLegR=(-50, 0, 4),
                       LowerLegR=(90, 0, 0), HipsPos=(0, 0.9, 0))),
    (1.8, add(HANG, RootPos=(0, 0.06, 0))), (3.0, HANG)])
clip("hero_balloon.json", "HeroBalloonFly", [
    (0, HANG),
    (1.2, add(mirror(HANG), Root=(0, 0, 5), Head=(0, 25, 0), RootPos=(0, 0.08, 0))),
    (2.4, HANG)], wrap="loop")
clip("hero_balloon.json", "HeroBalloonLand", [
    (0, HANG), (1.2, P(DESCEND, UpperArmL=(-60, 0, -60), UpperArmR=(-60, 0, 60))),
    (2.1, P(CROUCH, HipsPos=(0, 0.74, 0))), (3.0, RUN0)])

# ---- menus (played at speed 1)
clip("hero_menu.json", "HeroIdle", [
    (0, STAND), (1.0, add(STAND, HipsPos=(0.01, -0.01, 0), Hips=(0, 0, 2), Chest=(-2, 0, 0), Head=(0, 12, 0))),
    (2.0, add(STAND, HipsPos=(-0.01, 0, 0), Hips=(0, 0, -2), Chest=(1, 0, 0), Head=(-2, -10, 0))),
    (3.0, STAND)], wrap="loop")
BOUNCE = add(STAND, HipsPos=(0, -0.05, 0), UpperLegL=(-12, 0, 0), LowerLegL=(22, 0, 0), FootL=(-10, 0, 0),
             UpperLegR=(-12, 0, 0), LowerLegR=(22, 0, 0), FootR=(-10, 0, 0), Spine=(6, 0, 0))
WAVE_A = P(STAND, UpperArmR=(-10, 0, 150), LowerArmR=(-20, 0, 25), Head=(0, 0, -6))
WAVE_B = P(BOUNCE, UpperArmR=(-10, 0, 140), LowerArmR=(-20, 0, -25), Head=(4, 0, 6))
HIPS_HANDS = dict(UpperArmL=(10, 0, -40), LowerArmL=(-110, 0, 0), UpperArmR=(10, 0, 40),
                  LowerArmR=(-110, 0, 0))
clip("hero_menu.json", "HeroMenuAction", [
    (0, STAND), (0.5, WAVE_B), (1.0, WAVE_A), (1.5, WAVE_B), (2.0, P(STAND, **HIPS_HANDS)),
    (2.5, P(BOUNCE, **HIPS_HANDS)), (3.0, P(STAND, Head=(0, 15, 0), **HIPS_HANDS)),
    (3.5, P(BOUNCE, **HIPS_HANDS)), (4.0, STAND)], wrap="loop")
# The start of a run: a start, a look back at the guard, and off running (1.5 s: the length of the start scene).
clip("hero_menu.json", "HeroMenuOhNo", [
    (0, STAND),
    (0.25, P(STAND, HipsPos=(0, 1.0, 0), Spine=(-10, -20, 0), Chest=(-4, -15, 0), Neck=(-10, -20, 0),
             Head=(-10, -40, 0), UpperArmL=(-40, 0, -100), LowerArmL=(-120, 0, 0),
             UpperArmR=(-40, 0, 100), LowerArmR=(-120, 0, 0))),
    (0.7, P(CROUCH, Head=(-10, -20, 0))),
    (1.1, RUN1), (1.5, RUN0)])

# ---- the chaser (same skeleton): a heavy runner, played at 0.75
GUARD0, GUARD1 = run_poses(lean=18, stride=0.85, pump=1.3, bounce=1.2, hips=0.95)
GUARD_RUN = run_cycle(0.45, poses=(GUARD0, GUARD1))
clip("enemy.json", "EnemyRun", GUARD_RUN, wrap="loop")
# Jump and fall end in a pose held for a while: a copied state that outlasts its clip plays it again.
clip("enemy.json", "EnemyJump", scaled(JUMP_A, 0.6 / 4.2) + [(2.4, DESCEND)])
clip("enemy.json", "EnemyFall", scaled(FALL, 0.75 / 3.0) + [(2.4, FALLHOLD)])
STUN_HOLD = P(STAND, Spine=(4, 0, 0), Head=(12, 0, 0), **HIPS_HANDS)
clip("enemy.json", "EnemyStun", [
    (0, GUARD0),
    (0.25, P(NEUTRAL, HipsPos=(0, 0.86, 0), Spine=(-20, 0, 0), Neck=(-10, 0, 0),
             UpperLegL=(-40, 0, -6), LowerLegL=(20, 0, 0), FootL=(15, 0, 0),
             UpperLegR=(-10, 0, 6), LowerLegR=(40, 0, 0), UpperArmL=(-60, 0, -50),
             UpperArmR=(-60, 0, 50))),
    (0.5, P(STAND, Spine=(20, 0, 0), Head=(10, 0, 0), **HIPS_HANDS)),
    (0.75, add(STUN_HOLD, Head=(0, -25, 0))), (0.95, add(STUN_HOLD, Head=(0, 25, 0))), (1.2, STUN_HOLD)])
GRAB = P(STAND, HipsPos=(0, 0.9, 0), Spine=(20, 0, 0), Head=(-20, 0, 0), UpperLegL=(-30, 0, -4),
         LowerLegL=(30, 0, 0), UpperLegR=(15, 0, 4), LowerLegR=(20, 0, 0),
         UpperArmL=(-75, 0, -10), LowerArmL=(-60, 0, 0), UpperArmR=(-75, 0, 10), LowerArmR=(-60, 0, 0))
clip("enemy.json", "EnemyAttack", [
    (0, GUARD0),
    (0.3, P(GUARD1, Spine=(38, 0, 0), UpperArmL=(-95, 0, -10), UpperArmR=(-95, 0, 10),
            LowerArmL=(-10, 0, 0), LowerArmR=(-10, 0, 0))),
    (0.6, GRAB), (0.9, P(GRAB, Spine=(8, 0, 0), Head=(-8, 0, 0)))])
clip("enemy.json", "EnemyIdle", [
    (0, P(STAND, **HIPS_HANDS)), (1.0, P(STAND, Head=(0, 25, 0), Hips=(0, 0, 2), **HIPS_HANDS)),
    (2.0, P(STAND, Head=(0, -25, 0), Hips=(0, 0, -2), **HIPS_HANDS)), (3.0, P(STAND, **HIPS_HANDS))], wrap="loop")

# ------------------------------------------------------------------------------------------------ camera
# The main page's camera: the menu view in front of the character, the swing behind it when play is tapped
# (which starts the run at its first frame) and the run view the follow camera takes over from. The run view
# is the follow camera's originPoint / originAngle.
CAMERA_RUN_POINT = (0, 8, -13)
CAMERA_RUN_ANGLE = (20, 0, 0)
CAMERA = [
    dict(clip="CameraMenuIdle", wrap="loop", length=8, curves=[
        dict(path="", property="localPosition", interp="hermite",
             keys=[[0, 2.4, 2.3, 6.0], [4, 2.65, 2.45, 5.8], [8, 2.4, 2.3, 6.0]]),
        dict(path="", property="localEulerAngles", interp="hermite",
             keys=[[0, 10, 202, 0], [4, 11, 204, 0], [8, 10, 202, 0]])]),
    dict(clip="CameraMenuPlay", wrap="once", length=1.5, curves=[
        dict(path="", property="localPosition", interp="hermite",
             keys=[[0, 2.4, 2.3, 6.0], [0.6, 7.5, 4.5, -1.5], [1.5, *CAMERA_RUN_POINT]]),
        dict(path="", property="localEulerAngles", interp="hermite",
             keys=[[0, 10, 202, 0], [0.6, 22, 282, 0], [1.5, CAMERA_RUN_ANGLE[0], 360, CAMERA_RUN_ANGLE[2]]])],
         events=[dict(time=0, method="StartMainGame")]),
    dict(clip="CameraMenuRun", wrap="once", length=1, curves=[
        dict(path="", property="localPosition", keys=[[0, *CAMERA_RUN_POINT]]),
        dict(path="", property="localEulerAngles", keys=[[0, *CAMERA_RUN_ANGLE]])]),
]
CAMERA_CONTROLLER = dict(
    controller="CameraMenu",
    parameters=dict(TriPlay="trigger", TriReset="trigger"),
    entry="CameraMenuIdle",
    states=[
        dict(name="CameraMenuIdle", clip="CameraMenuIdle", loop=True,
             transitions=[dict(to="CameraMenuPlay", trigger="TriPlay")]),
        dict(name="CameraMenuPlay", clip="CameraMenuPlay", transitions=[dict(to="CameraMenuRun", exitTime=1)]),
        dict(name="CameraMenuRun", clip="CameraMenuRun"),
    ],
    anyState=[dict(to="CameraMenuIdle", trigger="TriReset")])

# ------------------------------------------------------------------------------------------------ curves


def channels():
    for bone in BONES:
        for axis, name in enumerate("xyz"):
            yield bone, "localEulerAngles." + name, axis, False
        if bone in POSITIONED:
            for axis, name in enumerate("xyz"):
                yield bone, "localPosition." + name, axis, True


def tangents(times, values, loop, length):
    n = len(values)
    turn = values[-1] - values[0]  # a loop may go round by whole turns
    out = [0.0] * n
    for i in range(n):
        if i == 0 or i == n - 1:
            if not loop:
                continue  # the ends of a clip played once ease in and out
            if i == 0:
                tp, vp, tn, vn = times[n - 2] - length, values[n - 2] - turn, times[1], values[1]
            else:
                tp, vp, tn, vn = times[n - 2], values[n - 2], times[1] + length, values[1] + turn
        else:
            tp, vp, tn, vn = times[i - 1], values[i - 1], times[i + 1], values[i + 1]
        v = values[i]
        left, right = (v - vp) / (times[i] - tp), (vn - v) / (tn - times[i])
        if left * right <= 0:
            continue  # a turning point: flat, so the curve never overshoots the key
        m = (vn - vp) / (tn - tp)
        limit = 3 * min(abs(left), abs(right))
        out[i] = max(-limit, min(limit, m))
    return out


def num(v):
    v = round(v, 4)
    return int(v) if v == int(v) else v


def build_clip(c):
    keys = c["keys"]
    times = [t for t, _ in keys]
    assert all(b > a for a, b in zip(times, times[1:])), c["name"]
    assert times[0] == 0 and abs(times[-1] - c["length"]) < 1e-9, c["name"]
    loop = c["wrap"] == "loop"
    curves = []
    for bone, prop, axis, is_pos in channels():
        values = [(p.p(bone) if is_pos else p.r(bone))[axis] for _, p in keys]
        if loop:
            turn = values[-1] - values[0]
            assert abs(turn) < 1e-6 or (not is_pos and abs(turn / 360 - round(turn / 360)) < 1e-6), \
                (c["name"], bone, prop, values)
        if max(values) - min(values) < 1e-6:
            curves.append(dict(path=bone, property=prop, keys=[[0, num(values[0])]]))
            continue
        tan = tangents(times, values, loop, c["length"])
        curves.append(dict(path=bone, property=prop, interp="hermite",
                           keys=[[num(t), num(v), num(m), num(m)] for t, v, m in zip(times, values, tan)]))
    out = dict(clip=c["name"], wrap=c["wrap"], length=num(c["length"]), curves=curves)
    if c["events"]:
        out["events"] = c["events"]
    return out


def dump(doc):
    """JSON with one curve per line."""
    lines = ["{"]
    sections = [(k, v) for k, v in doc.items()]
    for si, (key, items) in enumerate(sections):
        lines.append('  "%s": [' % key)
        for ii, item in enumerate(items):
            body = {k: v for k, v in item.items() if k not in ("curves", "states")}
            head = json.dumps(body, separators=(", ", ": "))[1:-1]
            sub = "curves" if "curves" in item else ("states" if "states" in item else None)
            lines.append("    { " + head + ("," if sub else ""))
            if sub:
                lines.append('      "%s": [' % sub)
                for ci, cv in enumerate(item[sub]):
                    lines.append("        " + json.dumps(cv, separators=(", ", ": ")) +
                                 ("," if ci < len(item[sub]) - 1 else ""))
                lines.append("      ]")
            lines.append("    }" + ("," if ii < len(items) - 1 else ""))
        lines.append("  ]" + ("," if si < len(sections) - 1 else ""))
    lines.append("}")
    return "\n".join(lines) + "\n"


# ------------------------------------------------------------------------------------------------ preview


def evaluate(keys, t):
    """A curve as written (Hermite keys [t, v, in, out] or one constant key)."""
    if len(keys) == 1 or t <= keys[0][0]:
        return keys[0][1]
    for a, b in zip(keys, keys[1:]):
        if t <= b[0]:
            dt = b[0] - a[0]
            s = (t - a[0]) / dt
            s2, s3 = s * s, s * s * s
            return ((2 * s3 - 3 * s2 + 1) * a[1] + (s3 - 2 * s2 + s) * a[3] * dt + (-2 * s3 + 3 * s2) * b[1] +
                    (s3 - s2) * b[2] * dt)
    return keys[-1][1]


def sample(built, t):
    """The pose a built clip writes at time t."""
    rot, pos = {}, {}
    for cv in built["curves"]:
        bone, prop = cv["path"], cv["property"]
        axis = "xyz".index(prop[-1])
        table = pos if prop.startswith("localPosition") else rot
        v = list(table.get(bone, REST[bone] if table is pos else (0, 0, 0)))
        v[axis] = evaluate(cv["keys"], t)
        table[bone] = tuple(v)
    return Pose(rot, pos)


def write_png(path, w, h, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * w * 3:(y + 1) * w * 3]) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


def preview(c, folder, frames=10):
    cell = 150
    w, h = cell * frames, cell * 2
    px = bytearray([255] * (w * h * 3))

    def line(x0, y0, x1, y1, col):
        n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(n + 1):
            x = int(round(x0 + (x1 - x0) * i / n))
            y = int(round(y0 + (y1 - y0) * i / n))
            for dx in (0, 1):
                for dy in (0, 1):
                    xx, yy = x + dx, y + dy
                    if 0 <= xx < w and 0 <= yy < h:
                        px[(yy * w + xx) * 3:(yy * w + xx) * 3 + 3] = bytes(col)
    for f in range(frames):
        t = c["length"] * f / (frames - 1) if frames > 1 else 0
        seg = world_pose(sample(c, t))
        for row, (ax, flip) in enumerate(((2, 1), (0, 1))):  # side view (z to the right), view from behind (x)
            ox, oy = f * cell + cell / 2, row * cell + cell - 10
            line(f * cell, oy, f * cell + cell, oy, (200, 200, 200))
            for b, (a, e) in seg.items():
                col = (200, 40, 40) if b.endswith("L") else (40, 40, 200) if b.endswith("R") else (0, 0, 0)
                s = 60
                line(ox + a[ax] * s * flip, oy - a[1] * s, ox + e[ax] * s * flip, oy - e[1] * s, col)
    write_png(os.path.join(folder, c["name"] + ".png"), w, h, px)


# ------------------------------------------------------------------------------------------------ main


def main():
    files = {}
    built = []
    for file, c in CLIPS:
        b = build_clip(c)
        built.append(b)
        files.setdefault(file, []).append(b)
    for file, clips in files.items():
        open(os.path.join(HERE, file), "w").write(dump({"clips": clips}))
    open(os.path.join(HERE, "camera.json"), "w").write(dump({"clips": CAMERA, "controllers": [CAMERA_CONTROLLER]}))
    if "--preview" in sys.argv:
        folder = sys.argv[sys.argv.index("--preview") + 1]
        os.makedirs(folder, exist_ok=True)
        for b in built:
            preview(dict(name=b["clip"], length=b["length"], curves=b["curves"]), folder)
    print("%d clips in %d files, and the camera" % (len(CLIPS), len(files)))


if __name__ == "__main__":
    main()
