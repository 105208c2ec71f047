#pragma once
// The four settings that shape a match, their levels, labels and stepping.
// The single-player and the network program share the labels but read the
// numbers differently, and wrap their score limits in different places.

#include <QCoreApplication>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace pm::match {

struct IntervalLevel {
    const char* label;
    std::int32_t soloAttackIntervalMs; // unit of the computer's attack clock
    std::int32_t netEnergyIntervalMs;  // energy timer interval
};
inline constexpr std::array<IntervalLevel, 7> kIntervals{{
    {QT_TRANSLATE_NOOP("pm::match", "Interval: Never?"), 75000, 6000},
    {QT_TRANSLATE_NOOP("pm::match", "Interval: Rarely"), 45000, 4000},
    {QT_TRANSLATE_NOOP("pm::match", "Interval: Seldom"), 30000, 2000},
    {QT_TRANSLATE_NOOP("pm::match", "Interval: Medium"), 15000, 1000},
    {QT_TRANSLATE_NOOP("pm::match", "Interval: Common"), 10000, 700},
    {QT_TRANSLATE_NOOP("pm::match", "Interval: Often"), 5000, 450},
    {QT_TRANSLATE_NOOP("pm::match", "Interval: Always?"), 1000, 100},
}};

struct DifficultyLevel {
    const char* label;
    std::int16_t shootTimeMs;
};
inline constexpr std::array<DifficultyLevel, 5> kDifficulties{{
    {QT_TRANSLATE_NOOP("pm::match", "Difficulty: Easy"), 1600},
    {QT_TRANSLATE_NOOP("pm::match", "Difficulty: Cool"), 1450},
    {QT_TRANSLATE_NOOP("pm::match", "Difficulty: Medium"), 1300},
    {QT_TRANSLATE_NOOP("pm::match", "Difficulty: Tough"), 1150},
    {QT_TRANSLATE_NOOP("pm::match", "Difficulty: Hard"), 1000},
}};

struct TimeLimitLevel {
    const char* label;
    std::int16_t minutes;
};
inline constexpr std::array<TimeLimitLevel, 10> kTimeLimits{{
    {QT_TRANSLATE_NOOP("pm::match", "No time limit"), 0},
    {QT_TRANSLATE_NOOP("pm::match", "Time limit: 15 min"), 15},
    {QT_TRANSLATE_NOOP("pm::match", "Time limit: 30 min"), 30},
    {QT_TRANSLATE_NOOP("pm::match", "Time limit: 45 min"), 45},
    {QT_TRANSLATE_NOOP("pm::match", "Time limit: 1 hour"), 60},
    {QT_TRANSLATE_NOOP("pm::match", "Time limit: 2 hours"), 120},
    {QT_TRANSLATE_NOOP("pm::match", "Time limit: 3 hours"), 180},
    {QT_TRANSLATE_NOOP("pm::match", "Time limit: 4 hours"), 240},
    {QT_TRANSLATE_NOOP("pm::match", "Time limit: 6 hours"), 360},
    {QT_TRANSLATE_NOOP("pm::match", "Time limit: 8 hours"), 480},
}};

inline constexpr std::int16_t kDefaultInterval = 3;
inline constexpr std::int16_t kDefaultDifficulty = 2;
inline constexpr std::int16_t kDefaultTimeLimit = 0;
inline constexpr std::int16_t kSoloDefaultScoreLimit = 70;
inline constexpr std::int16_t kNetDefaultScoreLimit = 50;

// A stored text as a 16-bit integer: numeric text is rounded to the nearest
// whole number (halves to even); nothing when it is missing, not a number or
// too large for 16 bits.
std::optional<std::int16_t> parseStoredInt16(const QString& text);

// Stored level index, or the default when the text is not numeric or the
// index has no entry in its table of `count` levels.
std::int16_t readLevel(const QString& text, int count, std::int16_t def);
// Stored score limit, or the default when the text is not a 16-bit number.
std::int16_t readScoreLimit(const QString& text, std::int16_t def);

// One press on a level stepper: both ends wrap to the other end.
std::int16_t stepLevel(std::int16_t index, int count, int delta);

// Single-player score limit: buttons step by 10, the label updater wraps.
inline constexpr int kSoloScoreStep = 10;
std::int16_t wrapSoloScoreLimit(std::int16_t v); // >100 -> 10, <10 -> 100
QString soloScoreLabel(std::int16_t v);

// A level's label in the player's language.
QString levelLabel(const char* label);

// Network score limit: the buttons step by 20 and wrap at once.
std::int16_t stepNetScoreLimit(std::int16_t v, int delta);
QString netScoreLabel(std::int16_t v);

} // namespace pm::match
