#pragma once
// The pump's and the match's time when nobody gives them a clock of their
// own: milliseconds on one steady count for the whole program, so that a
// time one of them takes means the same to the other.

#include <QtGlobal>

namespace pm::net {

qint64 steadyMs();

} // namespace pm::net
