/*
 * Stores each value as one tag byte followed by big-endian data. Writers append at the end, while
 * readers go through expect(), which checks tag and room before the cursor moves. One failed check
 * blocks later reads until rewind().
 */
#include "transport/message.h"

#include <QtEndian>

namespace pm::transport {
namespace {
constexpr char kTagLong = 'L';
constexpr char kTagByte = 'B';
constexpr char kTagString = 'S';
} // namespace

Message Message::fromBytes(QByteArray bytes)
{
    Message m;
    m.bytes_ = std::move(bytes);
    return m;
}

void Message::writeLong(qint32 value)
{
    char b[5] = {kTagLong};
    qToBigEndian(value, b + 1);
    bytes_.append(b, 5);
}

void Message::writeByte(quint8 value)
{
    bytes_.append(kTagByte);
    bytes_.append(char(value));
}

void Message::writeString(const QString& value)
{
    char b[5] = {kTagString};
    // The count is in UTF-16 units, not bytes: "ab" stores 2 and takes 5 + 4 = 9 bytes.
    qToBigEndian(quint32(value.size()), b + 1);
    bytes_.append(b, 5);
    for (QChar c : value) {
        char u[2];
        qToBigEndian(c.unicode(), u);
        bytes_.append(u, 2);
    }
}

bool Message::expect(char tag, qsizetype bytes)
{
    // The extra 1 is the tag, so a Long needs 5 bytes left. Room is tested first, which keeps the
    // tag lookup inside the buffer.
    if (!ok_ || bytes_.size() - pos_ < 1 + bytes || bytes_[pos_] != tag) {
        ok_ = false;
        return false;
    }
    ++pos_;
    return true;
}

qint32 Message::readLong()
{
    if (!expect(kTagLong, 4))
        return 0;
    const qint32 v = qFromBigEndian<qint32>(bytes_.constData() + pos_);
    pos_ += 4;
    return v;
}

quint8 Message::readByte()
{
    if (!expect(kTagByte, 1))
        return 0;
    return quint8(bytes_[pos_++]);
}

QString Message::readString()
{
    if (!expect(kTagString, 4))
        return {};
    // Doubled in 64 bits below: in 32 bits a count of 0x80000000 would wrap to 0 and pass.
    const quint32 units = qFromBigEndian<quint32>(bytes_.constData() + pos_);
    // Check the claimed length against what is really there before allocating.
    if (quint64(units) * 2 > quint64(bytes_.size() - pos_ - 4)) {
        ok_ = false;
        return {};
    }
    pos_ += 4;
    QString s(qsizetype(units), Qt::Uninitialized);
    for (quint32 i = 0; i < units; ++i) {
        s[i] = QChar(qFromBigEndian<quint16>(bytes_.constData() + pos_));
        pos_ += 2;
    }
    return s;
}

} // namespace pm::transport
