#pragma once
// Tone files and a recorder for checking what really comes out of the
// speakers (a PulseAudio null sink's monitor in tests).

#include <QByteArray>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QVector>

#include <cmath>

namespace pm::test {

constexpr int kRate = 44100;

// A mono 16-bit tone at half of full scale with 2-ms ramps at both ends.
inline bool writeToneWav(const QString& path, double hz, int ms)
{
    const int n = kRate * ms / 1000;
    const int ramp = kRate * 2 / 1000;
    QByteArray pcm;
    pcm.resize(n * 2);
    for (int i = 0; i < n; ++i) {
        double gain = 0.5;
        if (i < ramp)
            gain *= double(i) / ramp;
        if (n - 1 - i < ramp)
            gain *= double(n - 1 - i) / ramp;
        const qint16 v = qint16(std::lround(gain * 32767 * std::sin(2 * M_PI * hz * i / kRate)));
        pcm[2 * i] = char(v & 0xff);
        pcm[2 * i + 1] = char((v >> 8) & 0xff);
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(kRate) << quint32(kRate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), pcm.size());
    return out.status() == QDataStream::Ok;
}

// Records the monitor of a sink as mono 16-bit samples, noting when each
// block of data arrived.
class Recorder {
public:
    explicit Recorder(const QString& sink)
    {
        m_clock.start();
        QObject::connect(&m_proc, &QProcess::readyReadStandardOutput, [this] {
            const QByteArray data = m_proc.readAllStandardOutput();
            m_raw += data;
            m_arrivals.append({m_clock.nsecsElapsed(), qint64(m_raw.size() / 2)});
        });
        m_proc.start("parecord",
                     {"--device=" + sink + ".monitor", "--raw", "--format=s16le", "--rate=44100", "--channels=1",
                      "--latency-msec=5"});
    }
    ~Recorder() { stop(); }
    bool started() { return m_proc.waitForStarted(3000); }
    bool hasData() const { return !m_raw.isEmpty(); }
    void stop()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            m_proc.waitForFinished(2000);
        }
    }
    qint64 samples() const { return m_raw.size() / 2; }
    qint16 at(qint64 i) const { return qint16(quint8(m_raw[2 * i]) | (quint8(m_raw[2 * i + 1]) << 8)); }
    QVector<qint16> range(qint64 from, qint64 count) const
    {
        QVector<qint16> v;
        for (qint64 i = from; i < from + count && i < samples(); ++i)
            v << at(i);
        return v;
    }
    // Arrival time (ns on this recorder's clock) of the block that holds sample i.
    qint64 arrivalOf(qint64 i) const
    {
        for (const auto& a : m_arrivals)
            if (a.second > i)
                return a.first;
        return -1;
    }
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }

private:
    QProcess m_proc;
    QByteArray m_raw;
    QVector<QPair<qint64, qint64>> m_arrivals; // (ns, samples so far)
    QElapsedTimer m_clock;
};

// In samples. A sound that the machine's scheduler interrupted for a moment
// (an underrun on a busy machine) is one segment with a gap; `loud` counts
// only what sounded.
struct Segment {
    qint64 start;
    qint64 length;
    qint64 loud;
};

// Runs of 2-ms frames whose RMS is above the threshold; runs less than
// maxGapMs apart are one sound.
inline QVector<Segment> loudSegments(const Recorder& rec, qint64 from, double threshold = 1500, int maxGapMs = 20)
{
    const int frame = kRate / 500;
    QVector<Segment> out;
    qint64 runStart = -1;
    for (qint64 f = from; f + frame <= rec.samples(); f += frame) {
        double sum = 0;
        for (int i = 0; i < frame; ++i) {
            const double s = rec.at(f + i);
            sum += s * s;
        }
        const bool loud = std::sqrt(sum / frame) > threshold;
        if (loud && runStart < 0)
            runStart = f;
        if (!loud && runStart >= 0) {
            const qint64 len = f - runStart;
            if (!out.isEmpty() && runStart - (out.last().start + out.last().length) < maxGapMs * kRate / 1000) {
                out.last().length = f - out.last().start;
                out.last().loud += len;
            } else {
                out.append({runStart, len, len});
            }
            runStart = -1;
        }
    }
    if (runStart >= 0)
        out.append({runStart, rec.samples() - runStart, rec.samples() - runStart});
    return out;
}

// Amplitude of one frequency in a block of samples (Goertzel).
inline double toneAmplitude(const QVector<qint16>& x, double hz)
{
    if (x.isEmpty())
        return 0;
    const double w = 2 * M_PI * hz / kRate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (qint16 v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / x.size();
}

inline double msOf(qint64 samples)
{
    return samples * 1000.0 / kRate;
}

} // namespace pm::test
