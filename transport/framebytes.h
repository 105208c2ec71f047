#pragma once
// Frames as the bytes a link writes.
#include "transport/frame.h"

#include <QByteArray>
#include <QtGlobal>

namespace pm::transport {

QByteArray frameBytes(const wire::Frame& f);
QByteArray simpleFrame(wire::Kind kind);
QByteArray idFrame(wire::Kind kind, quint32 id);
// The hot path: built straight from the payload, no intermediate copies.
QByteArray dataFrame(quint32 peer, quint32 seq, const QByteArray& payload);

} // namespace pm::transport
