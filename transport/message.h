#pragma once
// A game message: an ordered list of typed fields (Long, Byte, String). The
// transport carries its bytes untouched; only this class reads them.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace pm::transport {

class Message {
public:
    Message() = default;
    static Message fromBytes(QByteArray bytes);

    void writeLong(qint32 value);
    void writeByte(quint8 value);
    void writeString(const QString& value);

    // Reading takes the fields in the order they were written. A read of the
    // wrong type or past the end returns 0 / an empty string and marks the
    // message as failed; later reads fail too.
    qint32 readLong();
    quint8 readByte();
    QString readString();
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ >= bytes_.size(); }
    void rewind()
    {
        pos_ = 0;
        ok_ = true;
    }

    const QByteArray& bytes() const { return bytes_; }
    qsizetype size() const { return bytes_.size(); }

private:
    bool expect(char tag, qsizetype bytes);
    QByteArray bytes_;
    qsizetype pos_ = 0;
    bool ok_ = true;
};

} // namespace pm::transport
