// The track's scene data as read from content/track: the hero reference the check uses, the barrier kinds,
// the pieces and the track scenes. Reading reports every problem with its file and never throws.
//
// Files (JSON):
//   rules.json        hero reference sizes for the passability check, and the lane width
//   barriers.json     barrier kinds: their parts (boxes and wedges with colliders), length, drive, horn,
//   lights scenes.json       the track controller's settings and the track scenes (normal or bonus) as code
//   lists pieces/*.json     the pieces: code, length, alternates, menu support, ground, scenery, barriers,
//   items,
//                     coin rows and their alternates
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/core/types.h"
#include "platform/math/math.h"

namespace track_content {

/// One problem found in the content, with the file it is in.
struct Problem {
    std::string file;
    std::string message;
};

/// Sizes of the hero the check plays the pieces with (the default tuning).
struct HeroRules {
    float laneWidth = 5;      ///< x distance between lane centres
    float bodyHeight = 2.4f;  ///< standing body, from the feet
    float rollHeight = 1.2f;  ///< rolling body
    float bodyHalfWidth = 0.6f;
    float jumpHeight = 5;      ///< rise of a normal jump above the take-off point
    float jumpLength = 8;      ///< longest obstacle along z a normal jump clears
    float stepHeight = 1.5f;   ///< a contact this far below an obstacle's top is a landing
    float clearance = 0.3f;    ///< margin kept above and below the body
    float sampleStep = 0.25f;  ///< depth step of the check
};

/// The collision meaning of a barrier part (see BarrierInformation).
struct InfoDef {
    TypeBarrier typeBarrier = TypeBarrier::normal;
    TypeFalling typeFalling = TypeFalling::back;
    bool supportSkis = false, isWallLeft = false, isWallRight = false, neverDestroy = false;
};

/// A primitive: a box or a ramp wedge (rising towards +z), placed by its centre and size.
struct PrimitiveDef {
    std::string name;
    std::string shape = "box";  ///< "box" or "wedge"
    engine::Vector3 size{1, 1, 1};
    engine::Vector3 at{};  ///< centre, local to its owner
    std::string model;     ///< what the renderer draws
    std::string color = "#808080";
    std::string layer = "Default";
    bool collider = true;
    bool trigger = false;
    std::optional<InfoDef> info;  ///< barrier meaning of its collider
    bool bonusTile = false;       ///< a sinking bonus-road tile
};

struct BarrierKindDef {
    std::string id;
    float lengthBarrier = 0;
    float speedMove = 0;
    float farMoreHide = 0;
    bool horn = false;
    int percentPlay = 100;
    float distancePlay = 70;
    std::vector<PrimitiveDef> parts;
    std::vector<PrimitiveDef> lights;  ///< switched on with the horn
};

/// A barrier, an item or a group of items placed on a piece.
struct PlacedDef {
    std::string id;  ///< name on the piece; alternates are referenced by it
    bool isBarrier = false;
    std::string kind;  ///< barrier kind id
    TypeItems type = TypeItems::coin;
    int lane = 0;
    float x = 0;  ///< used when lane is not given: lane × laneWidth otherwise
    float y = 0;
    float z = 0;
    int percentShow = 100;
    std::optional<float> speedMove;
    std::string other;  ///< id of the alternate
    bool heightItem = false;
    float speedRotate = 50;
    engine::Vector3 follow{0, 6, -12};  ///< camera follow point of a gate, local
};

/// A row of coins along z.
struct CoinRowDef {
    std::string id;
    int lane = 0;
    float y = 1;
    float z = 0;  ///< first coin
    int count = 5;
    float spacing = 3;
    bool heightItem = false;
    int percentShow = 100;
};

/// A traffic light beside the road: its foot at `at`, its lamps facing the runner.
struct TrafficLightDef {
    engine::Vector3 at{};
    bool yellow = true;                 ///< red, green, yellow; without: red and green only
    engine::Vector2 timeChange{5, 10};  ///< seconds between changes, drawn uniformly
};

struct PieceDef {
    std::string file;
    std::string code;
    float length = 5;
    std::vector<std::string> alternates;
    int percentRan = 0;
    bool supportMenu = true;
    std::string theme;
    std::vector<PrimitiveDef> ground, scenery, twoSide;
    std::vector<TrafficLightDef> trafficLights;
    std::vector<PlacedDef> shown;     ///< barriers and items, shown objects
    std::vector<PlacedDef> insteads;  ///< alternates
    std::vector<CoinRowDef> coinRows, coinRowsInstead;
};

struct SceneDef {
    std::string name;
    bool bonus = false;
    std::vector<std::string> codes;
};

struct ControllerDef {
    int maxShowTerrainFront = 4, maxShowTerrainBack = 4;
    float numEditSpeed = 0.75f, pointBySpeed = 1, timeChangeSpeed = 3, stepSpeedMove = 0.001f,
          destanShowMore = 15;
};

struct TrackContent {
    HeroRules rules;
    ControllerDef controller;
    std::vector<BarrierKindDef> kinds;
    std::vector<PieceDef> pieces;
    std::vector<SceneDef> scenes;
    std::vector<std::string> files;  ///< every file read

    const BarrierKindDef* FindKind(const std::string& id) const;
    const PieceDef* FindPiece(const std::string& code) const;
};

/// The track folder of the content root (content/track).
std::filesystem::path DefaultTrackDir();
/// Reads every file of `trackDir`; problems of form (unreadable files, bad JSON, wrong types) are appended.
TrackContent Load(const std::filesystem::path& trackDir, std::vector<Problem>& problems);

/// The shipped content (from DefaultTrackDir), read once on first use; problems are logged and what could be
/// read is kept.
const TrackContent& Shipped();

/// The item kind by name ("coin", "key", ... "endTunner"); none for an unknown name.
std::optional<TypeItems> ItemTypeFromName(const std::string& name);
const char* ItemTypeName(TypeItems type);

}  // namespace track_content
