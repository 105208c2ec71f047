#pragma once
// What a program settles before it makes its application object, so that
// none of it needs a display: "--help" and "--version" print and end the
// program, an unknown option or an argument ends it with one line, and a
// display that cannot be opened ends it with one clear line instead of the
// toolkit's abort.

#include <QString>

namespace pm {

// Exit codes: 0 after --help or --version, 2 for a wrong command line, 1
// when the display cannot be opened; -1 means go on and start the program.
int checkCommandLine(int argc, char** argv, const QString& programName);

// Why the X display cannot be used, one line without the program's name;
// empty when it can (or when the program will not use X at all: another
// platform asked for by -platform or by QT_QPA_PLATFORM).
QString displayProblem(const QString& displayOption, const QString& platformOption = QString());

} // namespace pm
