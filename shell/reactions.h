#pragma once
// How fast the player was: one entry per encounter, kept per program in the
// settings store under a group of its own, with the best hit ever and the
// matches played and won. Widget-free: the sniper window reports into it,
// the statistics window only reads it.
//
// Stored as short texts: "Reactions" is a list of entries separated by
// spaces (commas, as a hand may write them, do as well), oldest first, each an outcome letter with the time in
// milliseconds when there is one ("h312" a hit after 312 ms, "m455" a miss,
// "m" a press before the sniper could be hit, "f" shot before any press).
// An entry that does not read that way is dropped, and so is a count that is
// not a whole number: a damaged store costs what is damaged, nothing more.
//
// Several copies of a program may keep one record at once (two windows of
// the same user): every change is made to what the store holds at that
// moment, under the store's lock, so each copy adds its own reactions and
// matches to the others' instead of writing its own list over theirs.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace pm {

class SettingsStore;

enum class ReactionOutcome : quint8 {
    Hit,    // the first press hit the sniper
    Missed, // the first press missed; the sniper fired afterwards
    Fired,  // the sniper fired before any press
};

struct Reaction {
    ReactionOutcome outcome = ReactionOutcome::Fired;
    // From the first frame in which the sniper could be hit to the press;
    // -1 when there is none (shot first, or pressed before it could be hit).
    int ms = -1;
    bool operator==(const Reaction&) const = default;
};

// What the sniper window reports to; each program's context sets one.
class ReactionRecorder {
public:
    virtual ~ReactionRecorder() = default;
    virtual void recordReaction(const Reaction& r) = 0;
};

// The figures the statistics window shows, worked out from a record.
struct ReactionSummary {
    int count = 0;
    int hits = 0;
    std::optional<Reaction> last;
    std::optional<int> best;                      // the best hit ever, also one no longer kept
    std::optional<int> median;                    // of the last kMedianOf hits
    std::optional<int> lowQuartile, highQuartile; // their middle half
    int medianOf = 0;                             // how many hits the median is of
    int hitRatePercent() const { return count ? (hits * 100 + count / 2) / count : 0; }
};

class ReactionRecord : public QObject, public ReactionRecorder {
    Q_OBJECT
public:
    static constexpr int kKept = 100;
    static constexpr int kMedianOf = 20;
    // Longer than any shoot time: a time beyond it is not a reaction.
    static constexpr int kMaxMs = 60000;

    // group: "Statistics Pelterbox", "Statistics Peltermesh".
    ReactionRecord(SettingsStore& store, QString group);

    const QList<Reaction>& reactions() const { return m_reactions; }
    std::optional<int> best() const { return m_best; }
    int matchesPlayed() const { return m_played; }
    int matchesWon() const { return m_won; }
    ReactionSummary summary() const;

    void recordReaction(const Reaction& r) override;
    // A match has ended. Given the match object, a second report of the
    // same match's end (its end announced twice) is not counted again.
    void matchEnded(bool won, const QObject* match = nullptr);
    // Forgets everything this record holds, in the store too.
    void reset();
    // Reads the store again: what other copies added shows.
    void reload();

    // The stored forms, for the store and for tests.
    static QString entryText(const Reaction& r);
    static std::optional<Reaction> parseEntry(QStringView token);

signals:
    void changed();

private:
    void load();
    void save();
    // load, change, save as one step against the store (see above).
    void update(const std::function<void()>& change);

    SettingsStore& m_store;
    QString m_group;
    QList<Reaction> m_reactions;
    std::optional<int> m_best;
    int m_played = 0;
    int m_won = 0;
    QPointer<const QObject> m_lastMatch;
};

} // namespace pm
