/*
 * Gets consent for a screen cast over D-Bus, receives its frames from PipeWire, and separately
 * cuts single rectangles out of portal screenshots. A cast is a chain on the user-interface
 * thread: start() reads what the portal offers, ask() sends CreateSession, SelectSources and Start
 * in that order, onResponse() leads from one to the next, and openRemote() builds a Stream on the
 * result. From then on the PipeWire thread hands frames to frameArrived(), which stores them under
 * m_frameLock and queues the signals back. Faults from both threads end in fail().
 * PortalScreenshot uses the same request scheme with one pending callback.
 */
#include "portalscreencast.h"

#include "shell/settings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QtDebug>

#include <pipewire/pipewire.h>
#include <spa/debug/types.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <unistd.h>

namespace pm {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// These are uint because a QVariant keeps that type on the bus, where the portal expects unsigned
// numbers; an int would go out as another D-Bus type.
constexpr uint kSourceMonitor = 1;
constexpr uint kCursorHidden = 1;
constexpr uint kPersistUntilRevoked = 2;

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A missing position counts as 0, 0, but a missing or non-positive size gives an empty rectangle,
// which makes afterStart() fall back to the primary screen.
QRect rectFrom(const QVariantMap& props)
{
    // position (ii) and size (ii) of the stream's monitor, logical pixels.
    const auto pair = [](const QVariant& v, int& a, int& b) {
        if (!v.canConvert<QDBusArgument>())
            return false;
        const QDBusArgument arg = v.value<QDBusArgument>();
        arg.beginStructure();
        arg >> a >> b;
        arg.endStructure();
        return true;
    };
    int x = 0, y = 0, w = 0, h = 0;
    pair(props.value(QStringLiteral("position")), x, y);
    if (!pair(props.value(QStringLiteral("size")), w, h) || w <= 0 || h <= 0)
        return {};
    return {x, y, w, h};
}

} // namespace

// The PipeWire side: its own thread loop, one input stream on the portal's
// node. Only process() and the two format callbacks run on that thread.
struct PortalScreenCast::Stream {
    PortalScreenCast* owner = nullptr;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook streamListener{};
    spa_hook coreListener{};
    spa_video_info_raw format{};
    bool haveFormat = false;

    // Takes down what connect() built. The loop stops first, so no callback runs during the rest,
    // and it is destroyed last because the context lives on it. The pointers are tested because
    // connect() may have given up halfway.
    ~Stream()
    {
        if (loop)
            pw_thread_loop_stop(loop);
        if (stream) {
            // A hook that is still zeroed was never added and has no links to undo. A real one
            // goes before the stream, so that destroying the stream can't reach onStateChanged()
            // and report a fault.
            if (streamListener.link.next)
                spa_hook_remove(&streamListener);
            pw_stream_destroy(stream);
        }
        if (core && coreListener.link.next)
            spa_hook_remove(&coreListener);
        if (core)
            pw_core_disconnect(core);
        if (context)
            pw_context_destroy(context);
        if (loop)
            pw_thread_loop_destroy(loop);
    }

    // Unconnected counts as a fault as well: a stream leaves that state when it starts to connect,
    // so coming back to it means that the cast is over.
    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
    {
        auto* s = static_cast<Stream*>(data);
        if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
            s->owner->streamFailed(
                QCoreApplication::translate("pm::PortalScreenCast", "the screen cast stream stopped (%1)")
                    .arg(QString::fromUtf8(error ? error : "unconnected")));
    }

    // Learns the negotiated format, without which onProcess() can't read the bytes, and answers
    // with the kinds of memory wanted. A null param carries no format to parse and is passed over.
    static void onParamChanged(void* data, uint32_t id, const spa_pod* param)
    {
        auto* s = static_cast<Stream*>(data);
        if (!param || id != SPA_PARAM_Format)
            return;
        uint32_t mediaType = 0, mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video
            || mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
            return;
        if (spa_format_video_raw_parse(param, &s->format) < 0)
            return;
        s->haveFormat = true;
        // Frames in ordinary shared memory: a picture of 104 x 104 pixels is
        // copied out of each, so there is no use for GPU buffers here.
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[1];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
        pw_stream_update_params(s->stream, params, 1);
    }

    // Each buffer taken from the queue has to go back, including those whose content is skipped,
    // or the sender would run out of buffers to fill.
    static void onProcess(void* data)
    {
        auto* s = static_cast<Stream*>(data);
        pw_buffer* newest = nullptr;
        // Only the newest frame matters; older queued ones go straight back.
        while (pw_buffer* b = pw_stream_dequeue_buffer(s->stream)) {
            if (newest)
                pw_stream_queue_buffer(s->stream, newest);
            newest = b;
        }
        if (!newest)
            return;
        const spa_buffer* buf = newest->buffer;
        const spa_data& d = buf->datas[0];
        if (s->haveFormat && d.data && d.chunk && d.chunk->size > 0
            && !(d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
            const int w = int(s->format.size.width), h = int(s->format.size.height);
            // The formats accepted below take four bytes per pixel, so without a given stride the
            // rows count as tightly packed: 1920 pixels make 7680 bytes.
            const int stride = d.chunk->stride > 0 ? d.chunk->stride : w * 4;
            QImage::Format f = QImage::Format_Invalid;
            switch (s->format.format) {
            case SPA_VIDEO_FORMAT_BGRx:
            case SPA_VIDEO_FORMAT_BGRA:
                f = QImage::Format_RGB32; // B, G, R, x in memory: the same on little-endian
                break;
            case SPA_VIDEO_FORMAT_RGBx:
            case SPA_VIDEO_FORMAT_RGBA:
                f = QImage::Format_RGBX8888;
                break;
            default:
                break;
            }
            const auto* bytes = static_cast<const uchar*>(d.data) + d.chunk->offset;
            // The rows must fit into what the buffer holds behind the offset: 1080 rows of 7680
            // bytes need 8294400. The product is taken in 64 bits because a large stride could
            // overflow an int. The QImage only borrows this memory, so copy() must come before the
            // buffer is queued again and overwritten.
            if (f != QImage::Format_Invalid && w > 0 && h > 0
                && qint64(stride) * h <= qint64(d.maxsize) - qint64(d.chunk->offset))
                s->owner->frameArrived(QImage(bytes, w, h, stride, f).copy());
        }
        pw_stream_queue_buffer(s->stream, newest);
    }

    static void onCoreError(void* data, uint32_t id, int, int, const char* message)
    {
        auto* s = static_cast<Stream*>(data);
        if (id == PW_ID_CORE)
            s->owner->streamFailed(QStringLiteral("PipeWire: %1").arg(QString::fromUtf8(message ? message : "")));
    }

    // Owns fd from the start: the early exits close it, and later pw_context_connect_fd() takes it
    // over, so the caller must not close it. On false, whatever was built is left to the
    // destructor. True means only that connecting has begun; later faults arrive through the
    // callbacks.
    bool connect(int fd, uint node)
    {
        // Both tables are static because PipeWire keeps pointers to them for as long as the
        // listeners exist, long after this call.
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = onStateChanged;
            e.param_changed = onParamChanged;
            e.process = onProcess;
            return e;
        }();
        static const pw_core_events coreEvents = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.error = onCoreError;
            return e;
        }();
        pw_init(nullptr, nullptr);
        loop = pw_thread_loop_new("pm-screencast", nullptr);
        if (!loop) {
            ::close(fd);
            return false;
        }
        context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
        if (!context || pw_thread_loop_start(loop) < 0) {
            ::close(fd);
            return false;
        }
        // The loop's thread is running by now, so the objects may be touched only under its lock,
        // and each exit below has to release it. The lock also holds callbacks back until the
        // setup is complete.
        pw_thread_loop_lock(loop);
        core = pw_context_connect_fd(context, fd, nullptr, 0); // takes the descriptor
        if (!core) {
            pw_thread_loop_unlock(loop);
            return false;
        }
        pw_core_add_listener(core, &coreListener, &coreEvents, this);
        stream = pw_stream_new(core, "door",
                               pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                 PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!stream) {
            pw_thread_loop_unlock(loop);
            return false;
        }
        pw_stream_add_listener(stream, &streamListener, &events, this);

        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_rectangle minSize = SPA_RECTANGLE(1, 1), defSize = SPA_RECTANGLE(1280, 1024),
                            maxSize = SPA_RECTANGLE(16384, 16384);
        // A rate of 0/1 stands for a variable one, which suits a source that sends frames only on
        // change.
        const spa_fraction noRate = SPA_FRACTION(0, 1), capRate = SPA_FRACTION(kMaxFramesPerSecond, 1);
        const spa_pod* params[1];
        // An enum choice names its default first and then the alternatives, so BGRx appears twice
        // and four formats make five values. They are the ones the switch in onProcess() can read;
        // a new one is needed in both places.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                   SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defSize, &minSize, &maxSize),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&noRate, &noRate, &capRate)));
        // Mapping the buffers is what gives onProcess() a plain pointer in d.data, also for memory
        // that arrives as a descriptor.
        const int r = pw_stream_connect(stream, PW_DIRECTION_INPUT, node,
                                        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                                        params, 1);
        pw_thread_loop_unlock(loop);
        return r >= 0;
    }
};

PortalScreenCast::PortalScreenCast(SettingsStore& settings, QString tokenKey, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_tokenKey(std::move(tokenKey))
{
}

PortalScreenCast::~PortalScreenCast()
{
    m_stream.reset(); // stops the PipeWire thread before anything it calls goes
    // An empty path means that no session was made or that the portal has already closed it. The
    // answer to Close isn't awaited.
    if (!m_session.isEmpty()) {
        QDBusMessage close = QDBusMessage::createMethodCall(kPortalService, m_session, kSession, QStringLiteral("Close"));
        QDBusConnection::sessionBus().asyncCall(close);
    }
}

QString PortalScreenCast::refusal()
{
    return tr("sharing the screen was not allowed");
}

// In process 1234 the tokens run pm1234_1, pm1234_2 and so on. CreateSession uses up two, one for
// the request and one for the session.
QString PortalScreenCast::newToken()
{
    return QStringLiteral("pm%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_tokenSerial);
}

// The first failure wins: a broken cast may report through the stream, the core and the session,
// yet failed() goes out once. Clearing the step also silences late errors in ask(). Must run on
// the object's thread, as no lock guards the state.
void PortalScreenCast::fail(const QString& why)
{
    if (m_state == State::Failed)
        return;
    m_state = State::Failed;
    m_failure = why;
    m_step = Step::None;
    emit failed(why);
}

void PortalScreenCast::start()
{
    if (m_state != State::Idle)
        return;
    m_state = State::Asking;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Queued, so that failed() can't fire before start() has returned.
        QMetaObject::invokeMethod(
            this, [this] { fail(tr("there is no desktop session bus")); }, Qt::QueuedConnection);
        return;
    }
    // What the portal offers: a monitor as a source, a hidden cursor, and
    // (from version 4) consent that persists.
    QDBusMessage get = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("GetAll"));
    get << kScreenCast;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, 25000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QVariantMap> reply = *w;
        if (reply.isError()) {
            fail(tr("the desktop portal does not answer (%1)").arg(reply.error().name()));
            return;
        }
        const QVariantMap props = reply.value();
        // A missing property reads as 0: no cursor mode is then asked for, persistence stays off,
        // and without source types the cast fails here.
        m_version = props.value(QStringLiteral("version")).toUInt();
        m_cursorModes = props.value(QStringLiteral("AvailableCursorModes")).toUInt();
        if (!(props.value(QStringLiteral("AvailableSourceTypes")).toUInt() & kSourceMonitor)) {
            fail(tr("the desktop portal cannot share a screen"));
            return;
        }
        ask(Step::CreateSession, QStringLiteral("CreateSession"), {});
    });
}

// Sends one step of the handshake. The method's own return is used only for errors; the result
// comes to onResponse(), which knows from m_step what was answered, so only one request may be
// under way.
void PortalScreenCast::ask(Step step, const QString& method, const QVariantList& args)
{
    // The answer comes as a Response signal on a request object whose path
    // follows from our bus name and a token of ours: listen before asking.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_requestPath.isEmpty())
        bus.disconnect(QString(), m_requestPath, kRequest, QStringLiteral("Response"), this,
                       SLOT(onResponse(uint, QVariantMap)));
    const QString token = newToken();
    // The bus name :1.42 becomes 1_42, so token pm1234_1 gives
    // /org/freedesktop/portal/desktop/request/1_42/pm1234_1. The portal builds the same path from
    // handle_token; if the two differed, the answer would never be heard.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    m_requestPath = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    bus.connect(QString(), m_requestPath, kRequest, QStringLiteral("Response"), this,
                SLOT(onResponse(uint, QVariantMap)));
    m_step = step;

    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kScreenCast, method);
    QVariantList all = args;
    if (step == Step::CreateSession) {
        options.insert(QStringLiteral("session_handle_token"), newToken());
    } else if (step == Step::SelectSources) {
        options.insert(QStringLiteral("types"), kSourceMonitor);
        options.insert(QStringLiteral("multiple"), false);
        if (m_cursorModes & kCursorHidden)
            options.insert(QStringLiteral("cursor_mode"), kCursorHidden);
        if (m_version >= 4) {
            options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
            const QString stored = m_settings.read(m_tokenKey, QString());
            if (!stored.isEmpty())
                options.insert(QStringLiteral("restore_token"), stored);
        }
    }
    all << options;
    call.setArguments(all);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 25000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, step](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *w;
        // A late error may find its step already answered or the cast failed; m_step then differs
        // and the error is dropped. The time limit covers this return only, not the time a user
        // spends on the portal's dialog.
        if (reply.isError() && m_step == step)
            fail(tr("the desktop portal refused the screen cast (%1)").arg(reply.error().message()));
    });
}

void PortalScreenCast::onResponse(uint response, const QVariantMap& results)
{
    // Taken and cleared before the handlers run, because they call ask(), which sets the next
    // step; clearing afterwards would wipe that out.
    const Step step = m_step;
    m_step = Step::None;
    if (m_state != State::Asking)
        return;
    if (response == 1) {
        fail(refusal());
        return;
    }
    if (response != 0) {
        fail(tr("the desktop portal could not share the screen"));
        return;
    }
    switch (step) {
    case Step::CreateSession:
        afterCreateSession(results);
        break;
    case Step::SelectSources:
        afterSelectSources();
        break;
    case Step::Start:
        afterStart(results);
        break;
    case Step::None:
        break;
    }
}

void PortalScreenCast::onSessionClosed(const QVariantMap&)
{
    // Cleared so that the destructor doesn't try to close a session that is already gone.
    m_session.clear();
    fail(tr("the desktop ended the screen cast"));
}

void PortalScreenCast::afterCreateSession(const QVariantMap& results)
{
    // The portal sends this handle as a plain string, so it is wrapped in an object path wherever
    // it is passed back.
    m_session = results.value(QStringLiteral("session_handle")).toString();
    if (m_session.isEmpty()) {
        fail(tr("the desktop portal made no screen cast session"));
        return;
    }
    QDBusConnection::sessionBus().connect(QString(), m_session, kSession, QStringLiteral("Closed"), this,
                                          SLOT(onSessionClosed(QVariantMap)));
    ask(Step::SelectSources, QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(m_session))});
}

void PortalScreenCast::afterSelectSources()
{
    ask(Step::Start, QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(m_session)), QString()});
}

// The new token is stored before the streams are looked at, because a token sent with this request
// is spent even if no usable stream follows.
void PortalScreenCast::afterStart(const QVariantMap& results)
{
    const QString token = results.value(QStringLiteral("restore_token")).toString();
    if (!token.isEmpty()) {
        // Each token serves once: the next run asks with this one.
        m_settings.write(m_tokenKey, token);
        m_settings.sync();
    }
    const QVariant streams = results.value(QStringLiteral("streams"));
    if (!streams.canConvert<QDBusArgument>()) {
        fail(tr("the desktop portal shared no screen"));
        return;
    }
    const QDBusArgument arg = streams.value<QDBusArgument>();
    arg.beginArray();
    bool found = false;
    // Each entry is read in full although only the first counts, since the argument is a cursor
    // that has to reach the end before endArray().
    while (!arg.atEnd()) {
        uint node = 0;
        QVariantMap props;
        arg.beginStructure();
        arg >> node >> props;
        arg.endStructure();
        if (!found) {
            found = true;
            m_node = node;
            m_logical = rectFrom(props);
        }
    }
    arg.endArray();
    if (!found) {
        fail(tr("the desktop portal shared no screen"));
        return;
    }
    // m_logical has to be final before openRemote(): the PipeWire thread reads it in
    // frameArrived(), and this thread writes it without a lock, which works only while no stream
    // exists.
    if (m_logical.isEmpty()) {
        const QScreen* s = QGuiApplication::primaryScreen();
        m_logical = s ? s->geometry() : QRect();
    }
    openRemote();
}

void PortalScreenCast::openRemote()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kScreenCast,
                                                       QStringLiteral("OpenPipeWireRemote"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 25000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError() || !reply.value().isValid()) {
            fail(tr("the desktop portal gave no PipeWire connection"));
            return;
        }
        // The reply closes its own descriptor when it goes, so the stream gets a duplicate, which
        // connect() then owns.
        const int fd = ::dup(reply.value().fileDescriptor());
        m_stream = std::make_unique<Stream>();
        m_stream->owner = this;
        if (fd < 0 || !m_stream->connect(fd, m_node))
            fail(tr("PipeWire did not take the screen cast stream"));
    });
}

// Runs on the PipeWire thread. The frame is stored before the signal is queued, so a receiver of
// frameReady() finds this frame or a newer one: if two arrive before the event loop turns, both
// signals lead to the second.
void PortalScreenCast::frameArrived(QImage image)
{
    {
        std::lock_guard<std::mutex> lock(m_frameLock);
        m_frame.image = std::move(image);
        m_frame.logical = m_logical;
        m_frame.arrivedMs = steadyMs();
        ++m_frames;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The first frame finds Asking and sends ready() ahead of its own frameReady(). After
            // a failure the state stays Failed, whatever still arrives.
            if (m_state == State::Asking) {
                m_state = State::Streaming;
                emit ready();
            }
            emit frameReady();
        },
        Qt::QueuedConnection);
}

void PortalScreenCast::streamFailed(const QString& why)
{
    QMetaObject::invokeMethod(this, [this, why] { fail(why); }, Qt::QueuedConnection);
}

// The copy is cheap, as QImage shares its pixels, and it keeps its content when a newer frame
// replaces m_frame. Before the first frame the image is null.
PortalScreenCast::Frame PortalScreenCast::latestFrame() const
{
    std::lock_guard<std::mutex> lock(m_frameLock);
    return m_frame;
}

quint64 PortalScreenCast::frameCount() const
{
    std::lock_guard<std::mutex> lock(m_frameLock);
    return m_frames;
}

PortalScreenshot::PortalScreenshot(QObject* parent)
    : QObject(parent)
    , m_timeout(new QTimer(this))
{
    m_timeout->setSingleShot(true);
    m_timeout->setInterval(kMaxWaitMs);
    connect(m_timeout, &QTimer::timeout, this, [this] { answer({}); });
}

PortalScreenshot::~PortalScreenshot() = default;

void PortalScreenshot::answer(QPixmap picture)
{
    m_timeout->stop();
    if (!m_requestPath.isEmpty())
        QDBusConnection::sessionBus().disconnect(QString(), m_requestPath, kRequest, QStringLiteral("Response"), this,
                                                 SLOT(onResponse(uint, QVariantMap)));
    m_requestPath.clear();
    // The callback is moved out first, because it may call take() again, which would otherwise
    // find the old request still pending. A moved-from std::function has no promised state, hence
    // the explicit null.
    Done done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(std::move(picture));
}

void PortalScreenshot::take(QRect rect, Done done, int maxWaitMs)
{
    if (m_done)
        answer({});
    m_done = std::move(done);
    m_rect = rect;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        answer({});
        return;
    }
    // Tokens name request objects on the bus: unique per requester too.
    const QString token = QStringLiteral("pmshot%1_%2_%3")
                              .arg(QCoreApplication::applicationPid())
                              .arg(quintptr(this), 0, 16)
                              .arg(++m_serial);
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    m_requestPath = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    bus.connect(QString(), m_requestPath, kRequest, QStringLiteral("Response"), this,
                SLOT(onResponse(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("interactive"), false}};
    // The reply isn't watched: an error from the portal shows as silence, and the timer then
    // answers with a null picture. The timer runs until answer(), so decoding counts against the
    // limit too.
    bus.asyncCall(call, maxWaitMs);
    m_timeout->start(maxWaitMs);
}

void PortalScreenshot::onResponse(uint response, const QVariantMap& results)
{
    const QString file = QUrl(results.value(QStringLiteral("uri")).toString()).toLocalFile();
    if (response != 0 || file.isEmpty()) {
        answer({});
        return;
    }
    // The picture of the whole desktop is decoded beside the event loop; only
    // the rectangle is kept.
    const QRect rect = m_rect;
    const QRect desktop = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->virtualGeometry()
                                                            : QRect();
    // Marks the request this file belongs to. If take() runs again while the file is being
    // decoded, the serials differ and the result is dropped; if the timer has answered, m_done is
    // empty.
    const int serial = m_serial;
    QPointer<PortalScreenshot> self(this);
    std::thread([self, file, rect, desktop, serial] {
        QImageReader reader(file);
        const QSize whole = reader.size();
        QImage cut;
        if (whole.isValid() && !desktop.isEmpty()) {
            // The picture is in device pixels, rect in logical ones. A picture 3840 wide for a
            // desktop 1920 wide gives scale 2, so with the desktop at 0, 0 a rectangle at 100, 50
            // of 104 x 104 becomes 200, 100 of 208 x 208. The origin is subtracted because a
            // monitor to the left makes it negative.
            const qreal scale = qreal(whole.width()) / desktop.width();
            const QRect dev(std::lround((rect.x() - desktop.x()) * scale), std::lround((rect.y() - desktop.y()) * scale),
                            std::lround(rect.width() * scale), std::lround(rect.height() * scale));
            // A rectangle that reaches past the picture gives a null picture as a whole, not a
            // smaller cut.
            if (QRect(QPoint(0, 0), whole).contains(dev)) {
                reader.setClipRect(dev);
                cut = reader.read();
                if (scale != 1.0)
                    cut.setDevicePixelRatio(scale);
            }
        }
        QFile::remove(file); // the portal's file, of no use to anyone now
        // Back on the event loop's thread, where alone the pointer is read.
        QMetaObject::invokeMethod(
            qApp,
            [self, cut, serial] {
                // QPixmap belongs to the user-interface thread, so the worker hands over a QImage
                // and the conversion waits until here.
                if (self && self->m_serial == serial && self->m_done)
                    self->answer(cut.isNull() ? QPixmap() : QPixmap::fromImage(cut));
            },
            Qt::QueuedConnection);
    }).detach();
}

} // namespace pm
