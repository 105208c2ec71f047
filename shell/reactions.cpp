/*
 * Keeps reactions, the best time and match counts in members that mirror one group of the settings
 * store. Each change goes through update(), which loads the group, applies the change and saves it
 * inside the store's locked step, then emits changed(). A change must therefore work on the
 * members as just loaded, not on values taken earlier. load() skips what it cannot parse and
 * brings the rest within limits, while summary() works from the members alone and never touches
 * the store.
 */
#include "reactions.h"

#include "settings.h"

#include <QStringList>

#include <algorithm>

namespace pm {

namespace {

const QString kReactionsKey = QStringLiteral("Reactions");
const QString kBestKey = QStringLiteral("Best");
const QString kPlayedKey = QStringLiteral("Matches Played");
const QString kWonKey = QStringLiteral("Matches Won");

// A count as stored: a whole number from 0, else nothing.
std::optional<int> readCount(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 0)
        return std::nullopt;
    return n;
}

// The value at fraction q of a sorted list, the nearer rank.
int quantile(const QList<int>& sorted, double q)
{
    // Adding 0.5 before the cut to int rounds to the nearest index: 20 values at q = 0.25 give
    // 4.75 + 0.5, so index 5. The list must not be empty, or the upper bound would be -1.
    const int i = std::clamp(int(q * (sorted.size() - 1) + 0.5), 0, int(sorted.size()) - 1);
    return sorted[i];
}

} // namespace

ReactionRecord::ReactionRecord(SettingsStore& store, QString group) : m_store(store), m_group(std::move(group))
{
    load();
}

QString ReactionRecord::entryText(const Reaction& r)
{
    const QChar letter = r.outcome == ReactionOutcome::Hit ? QLatin1Char('h')
        : r.outcome == ReactionOutcome::Missed             ? QLatin1Char('m')
                                                           : QLatin1Char('f');
    // A miss without a time becomes a bare "m", which parseEntry turns back into ms = -1.
    if (r.ms < 0 || r.outcome == ReactionOutcome::Fired)
        return QString(letter);
    return letter + QString::number(r.ms);
}

std::optional<Reaction> ReactionRecord::parseEntry(QStringView token)
{
    if (token.isEmpty())
        return std::nullopt;
    Reaction r;
    switch (token.front().unicode()) {
    case 'h':
        r.outcome = ReactionOutcome::Hit;
        break;
    case 'm':
        r.outcome = ReactionOutcome::Missed;
        break;
    case 'f':
        r.outcome = ReactionOutcome::Fired;
        break;
    default:
        return std::nullopt;
    }
    const QStringView digits = token.mid(1);
    if (digits.isEmpty()) // a hit always has its time
        return r.outcome == ReactionOutcome::Hit ? std::nullopt : std::optional<Reaction>(r);
    if (r.outcome == ReactionOutcome::Fired)
        return std::nullopt;
    // toInt alone would take a sign, so "h+5" is turned away here; toInt is still needed to catch
    // numbers too large for an int.
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int ms = digits.toInt(&ok);
    if (!ok || ms > kMaxMs)
        return std::nullopt;
    r.ms = ms;
    return r;
}

void ReactionRecord::load()
{
    m_reactions.clear();
    const QString text = m_store.readIn(m_group, kReactionsKey, QString());
    // Entries are parted by spaces; a hand may have put commas (or tabs)
    // between them too.
    qsizetype start = 0;
    // Runs one step past the end so that the last entry is closed without a separator after it.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text.at(i).isSpace() && text.at(i) != QLatin1Char(','))
            continue;
        // Neighbouring separators, as in "h312, m455", leave an empty stretch that is skipped.
        if (i > start) {
            if (const auto r = parseEntry(QStringView(text).mid(start, i - start)))
                m_reactions.append(*r);
        }
        start = i + 1;
    }
    // The oldest entries go first: of 103 loaded, the first 3 are dropped.
    if (m_reactions.size() > kKept)
        m_reactions.remove(0, m_reactions.size() - kKept);

    m_best.reset();
    if (const auto best = readCount(m_store.readIn(m_group, kBestKey, QString())); best && *best <= kMaxMs)
        m_best = best;
    // A missing or unreadable best is rebuilt from the kept hits, and a stored one gives way to a
    // faster hit in the list.
    for (const Reaction& r : std::as_const(m_reactions)) {
        if (r.outcome == ReactionOutcome::Hit && (!m_best || r.ms < *m_best))
            m_best = r.ms;
    }
    m_played = readCount(m_store.readIn(m_group, kPlayedKey, QString())).value_or(0);
    // Wins never exceed matches played: 3 played and 5 won load as 3 and 3, and an unreadable
    // played count brings both to 0.
    m_won = std::min(readCount(m_store.readIn(m_group, kWonKey, QString())).value_or(0), m_played);
}

void ReactionRecord::save()
{
    QStringList entries;
    entries.reserve(m_reactions.size());
    for (const Reaction& r : std::as_const(m_reactions))
        entries << entryText(r);
    m_store.writeIn(m_group, kReactionsKey, entries.join(QLatin1Char(' ')));
    // Empty text stands for no best; readCount fails on it, so it loads as none again.
    m_store.writeIn(m_group, kBestKey, m_best ? QString::number(*m_best) : QString());
    m_store.writeIn(m_group, kPlayedKey, QString::number(m_played));
    m_store.writeIn(m_group, kWonKey, QString::number(m_won));
}

void ReactionRecord::update(const std::function<void()>& change)
{
    // One write of the file for the four values, made to what the other
    // copies left there.
    m_store.updateIn([&] {
        load();
        change();
        save();
    });
    // Emitted once updateIn has returned, so slots run outside the locked step.
    emit changed();
}

void ReactionRecord::reload()
{
    m_store.sync();
    load();
    emit changed();
}

void ReactionRecord::recordReaction(const Reaction& reported)
{
    Reaction r = reported;
    // A miss beyond the limit is kept without its time, while a hit beyond it loses its time here
    // and is then dropped by the next check.
    if (r.ms > kMaxMs || r.outcome == ReactionOutcome::Fired)
        r.ms = -1;
    if (r.outcome == ReactionOutcome::Hit && r.ms < 0)
        return; // a hit without a time says nothing about the player
    update([&] {
        m_reactions.append(r);
        if (m_reactions.size() > kKept)
            m_reactions.removeFirst();
        if (r.outcome == ReactionOutcome::Hit && (!m_best || r.ms < *m_best))
            m_best = r.ms;
    });
}

void ReactionRecord::matchEnded(bool won, const QObject* match)
{
    // Only the latest match is remembered. The QPointer clears itself when that object is
    // destroyed, so a new match at the same address still counts. Without a match object, every
    // call counts.
    if (match) {
        if (m_lastMatch == match)
            return;
        m_lastMatch = match;
    }
    update([&] {
        ++m_played;
        if (won)
            ++m_won;
    });
}

void ReactionRecord::reset()
{
    update([&] {
        m_reactions.clear();
        m_best.reset();
        m_played = 0;
        m_won = 0;
    });
}

ReactionSummary ReactionRecord::summary() const
{
    ReactionSummary s;
    s.count = int(m_reactions.size());
    for (const Reaction& r : m_reactions)
        s.hits += r.outcome == ReactionOutcome::Hit ? 1 : 0;
    if (!m_reactions.isEmpty())
        s.last = m_reactions.last();
    s.best = m_best;

    QList<int> recent;
    // Walks from the newest entry back, passing over misses and shots, so the hits taken may reach
    // further back than the last 20 entries.
    for (auto it = m_reactions.crbegin(); it != m_reactions.crend() && recent.size() < kMedianOf; ++it) {
        if (it->outcome == ReactionOutcome::Hit)
            recent.append(it->ms);
    }
    s.medianOf = int(recent.size());
    if (!recent.isEmpty()) {
        std::sort(recent.begin(), recent.end());
        const int n = int(recent.size());
        // An even number of hits averages the middle two, halves rounded up: 300 and 305 give 606
        // / 2 = 303.
        s.median = n % 2 ? recent[n / 2] : (recent[n / 2 - 1] + recent[n / 2] + 1) / 2;
        s.lowQuartile = quantile(recent, 0.25);
        s.highQuartile = quantile(recent, 0.75);
    }
    return s;
}

} // namespace pm
