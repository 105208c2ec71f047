#pragma once
// The screen as a Wayland desktop lets a program see it: a screen cast
// through the desktop portal (org.freedesktop.portal.ScreenCast), whose
// frames arrive as a PipeWire video stream.
//
// What runs where: the portal's calls go over the session bus and answer
// later, on the user-interface thread (nothing here waits inside a call);
// PipeWire runs its own thread, which only copies each frame under a lock.
// start() reports exactly once, later: ready() when the first frame is in,
// or failed() with a sentence for the player. After ready() a later fault
// (the stream or the session closed) reports failed() once more.
//
// Consent: the cast is asked for in persist mode; the portal answers with a
// restore token that lets the next run start without asking again. The
// token goes to the settings store under the key given, and is sent back
// with the next request. The frames are damage-driven: a desktop that does
// not change sends none, so an idle game costs nothing; a busy one is
// capped at kMaxFramesPerSecond.

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <QPixmap>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>

class QDBusPendingCallWatcher;

namespace pm {

class SettingsStore;

class PortalScreenCast : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxFramesPerSecond = 15;

    enum class State { Idle, Asking, Streaming, Failed };

    PortalScreenCast(SettingsStore& settings, QString tokenKey, QObject* parent = nullptr);
    ~PortalScreenCast() override;

    void start();
    State state() const { return m_state; }
    // The failure that means the player said no.
    static QString refusal();
    QString failure() const { return m_failure; }

    // The latest frame (device pixels of the cast monitor), its place on
    // the desktop in logical pixels, and when it arrived (steady clock, ms).
    struct Frame {
        QImage image;
        QRect logical;
        qint64 arrivedMs = -1;
    };
    Frame latestFrame() const;
    // Frames delivered so far (benchmarks, tests).
    quint64 frameCount() const;

    // Called on the PipeWire thread.
    struct Stream;
    void frameArrived(QImage image);
    void streamFailed(const QString& why);

signals:
    void ready();
    void failed(const QString& why);
    void frameReady(); // every frame, queued to this object's thread

private slots:
    void onResponse(uint response, const QVariantMap& results);
    void onSessionClosed(const QVariantMap& details);

private:
    enum class Step { None, CreateSession, SelectSources, Start };
    void ask(Step step, const QString& method, const QVariantList& args);
    void afterCreateSession(const QVariantMap& results);
    void afterSelectSources();
    void afterStart(const QVariantMap& results);
    void openRemote();
    void fail(const QString& why);
    QString newToken();

    SettingsStore& m_settings;
    QString m_tokenKey;
    State m_state = State::Idle;
    Step m_step = Step::None;
    QString m_failure;
    QString m_requestPath;
    QString m_session;
    uint m_node = 0;
    QRect m_logical;
    uint m_cursorModes = 0;
    uint m_version = 0;
    int m_tokenSerial = 0;
    bool m_readySent = false;

    mutable std::mutex m_frameLock;
    Frame m_frame;
    quint64 m_frames = 0;

    std::unique_ptr<Stream> m_stream;
};

// The portal's other way to see the screen: one screenshot per request
// (org.freedesktop.portal.Screenshot, without a dialog). Slower than a cast
// frame and made for pictures a user asks for, so it only serves where a
// cast cannot start (a wlroots desktop without GPU buffers). The request
// answers once, later: the rectangle's picture, or a null picture when the
// portal refused, failed or took longer than kMaxWaitMs.
class PortalScreenshot : public QObject {
    Q_OBJECT
public:
    // A door waits at most this long for its picture; the first request of
    // a run may also start the portal itself and gets longer.
    static constexpr int kMaxWaitMs = 2500;
    static constexpr int kFirstWaitMs = 15000;
    using Done = std::function<void(QPixmap)>;

    explicit PortalScreenshot(QObject* parent = nullptr);
    ~PortalScreenshot() override;

    // rect: logical pixels of the desktop. An earlier request still under
    // way is answered with a null picture first.
    void take(QRect rect, Done done, int maxWaitMs = kMaxWaitMs);

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    void answer(QPixmap picture);

    QString m_requestPath;
    QRect m_rect;
    Done m_done;
    int m_serial = 0;
    QTimer* m_timeout = nullptr;
};

} // namespace pm
