// Enumerations shared by the game's subsystems.
#pragma once

/// Run state of the game.
enum class StatusGame {
    menu = 0,
    start = 1,
    play = 2,
    pause = 3,
    flyScene = 4,
    over = 5,
    bonusEffect = 6,
    stop = 7
};

/// Pickup kinds.
enum class TypeItems {
    coin = 0,
    key = 1,
    sneaker = 2,
    magnet = 3,
    jetpack = 4,
    trampoline = 5,
    xpoint = 6,
    hoverboard = 7,
    scoreBooster = 8,
    headStart = 9,
    mysteryBox = 10,
    hoverbike = 11,
    balloon = 12,
    missions = 13,
    challenge = 14,
    nextGate = 15,
    roadBonus = 16,
    boxBonus = 17,
    startTunner = 18,
    endTunner = 19,
};

/// How contacts with a barrier are classed.
enum class TypeBarrier { normal = 0, alwaysFall = 1, neverFall = 2, slowSpeed = 3 };

/// Crash kinds.
enum class TypeFalling { front = 0, back = 1, backScene = 2, policeCatch = 3 };
