/*
 * Turns stored texts into match settings, steps them and labels them. The readers go through
 * parseStoredInt16() and fall back to the caller's default; the steppers return the new value and
 * keep no state.
 */
#include "matchsettings.h"

#include <cmath>
#include <limits>

namespace pm::match {

std::optional<std::int16_t> parseStoredInt16(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    const double r = std::nearbyint(d); // default rounding mode: halves to even
    // Checked before the cast, which is undefined for a value out of range. "32767.4" rounds to
    // 32767 and passes; "32767.5" rounds to 32768 and doesn't.
    if (r < std::numeric_limits<std::int16_t>::min() || r > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(r);
}

std::int16_t readLevel(const QString& text, int count, std::int16_t def)
{
    const auto v = parseStoredInt16(text);
    if (!v || *v < 0 || *v >= count)
        return def;
    return *v;
}

std::int16_t readScoreLimit(const QString& text, std::int16_t def)
{
    return parseStoredInt16(text).value_or(def);
}

std::int16_t stepLevel(std::int16_t index, int count, int delta)
{
    int v = index + delta;
    // An overshoot lands on the far end, not a remainder: of 7 levels, 0 stepped by -1 gives 6.
    if (v < 0)
        v = count - 1;
    else if (v > count - 1)
        v = 0;
    return static_cast<std::int16_t>(v);
}

std::int16_t wrapSoloScoreLimit(std::int16_t v)
{
    if (v > 100)
        return 10;
    if (v < 10)
        return 100;
    return v;
}

QString soloScoreLabel(std::int16_t v)
{
    return QCoreApplication::translate("pm::match", "Score limit: %1").arg(v);
}

QString levelLabel(const char* label)
{
    return QCoreApplication::translate("pm::match", label);
}

std::int16_t stepNetScoreLimit(std::int16_t v, int delta)
{
    int r = v + 20 * delta;
    // From 50 the steps reach 250; then 270 becomes 50, and 30 becomes 250 going down.
    if (delta < 0 && r < 50)
        r = 250;
    else if (delta > 0 && r > 250)
        r = 50;
    return static_cast<std::int16_t>(r);
}

QString netScoreLabel(std::int16_t v)
{
    // The lowest step stands for no limit, and it is also the default.
    if (v == 50)
        return QCoreApplication::translate("pm::match", "No score limit");
    return QCoreApplication::translate("pm::match", "Score limit: %1").arg(v);
}

} // namespace pm::match
