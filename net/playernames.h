#pragma once
// The names players are shown by. A name comes from a peer (the transport
// gives each player's own choice), so two players may pick the same name,
// one that only looks the same ("Аnna" with a Cyrillic А, "Anna " with a
// trailing space), the reader's own "You", or characters that do not show
// (the right-to-left mark, zero-width spaces, controls). Every screen
// derives the names it shows from the session's roster in join order, by
// the same rule, so all agree without a word on the wire:
//   - characters that are controls, bidirectional marks or invisible are
//     dropped, any run of spaces becomes one, the ends are trimmed;
//   - a name that is empty then, or that reads as "You", becomes
//     "Player N" (N its place in the join order);
//   - a name that reads as one shown before it (same letters once case and
//     look-alike characters are folded: ICU's confusable skeleton) gets
//     " (2)", " (3)", … until it reads as nobody's.
// Names stay within kMaxNameUnits.

#include <QString>
#include <QStringList>

namespace pm::net {

// The name with what must never show dropped and its spaces tidied.
QString cleanPlayerName(const QString& name);
// What two names are compared by: equal keys read alike.
QString nameKey(const QString& name);
bool namesConfusable(const QString& a, const QString& b);
// The names to show for the roster's names, in join order.
QStringList displayNames(const QStringList& namesInJoinOrder);

} // namespace pm::net
