#pragma once
// What the programs say about themselves: the version, the one line on what
// each is, the rules as "How to play…" shows them, and "About…".

#include <QString>

namespace pm::help {

// The version, set once for the whole project (the top CMakeLists.txt).
QString version();
// One line on what the program is ("--help", "About…", the manual pages).
QString summary(const QString& programName);
// The rules of that program, plain text in paragraphs.
QString howToPlay(const QString& programName);
// Name and version, the summary, the licence.
QString about(const QString& programName);
// The licence in one line.
QString licence();

} // namespace pm::help
