#include "soundcues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace pm {

namespace {

struct CueEntry {
    const char* upper;
    const char* file;
};
// Order matters: the channel of a cue is its index here.
constexpr CueEntry kCues[SoundCues::CueCount] = {
    {"ACTIVATE", "Sounds/Activate.wav"},         {"MESSAGE", "Sounds/Message.wav"},
    {"OPENDOOR", "Sounds/OpenDoor.wav"},         {"PLAYERCLICKS", "PlayerClicks.wav"},
    {"PLAYERHITS", "Sounds/PlayerHits.wav"},     {"PLAYERMISSES", "Sounds/PlayerMisses.wav"},
    {"SNIPERSHOOTS", "Sounds/SniperShoots.wav"}, {"STARTGAME", "Sounds/StartGame.wav"},
};

// ALSA writes its complaints straight to stderr when there is no card; a
// player without sound should not see a screenful of them. Only the last,
// quiet-by-default fallback goes through here.
class StderrMuted {
public:
    StderrMuted()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && devnull >= 0)
            ::dup2(devnull, STDERR_FILENO);
        if (devnull >= 0)
            ::close(devnull);
    }
    ~StderrMuted()
    {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
    }
private:
    int m_saved = -1;
};

bool openAudioWith(const char* driver)
{
    SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    // 512 frames keep the delay from a click to its sound near 12 ms.
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

// SDL's audio is one per process: an opening still stuck in the sound server
// must not meet the next one (the switch turned off and on again).
std::mutex& sdlAudioGuard()
{
    static std::mutex guard;
    return guard;
}

void closeAudio(std::array<Mix_Chunk*, SoundCues::CueCount>& chunks)
{
    for (Mix_Chunk*& chunk : chunks) {
        if (chunk)
            Mix_FreeChunk(chunk); // halts any channel still playing it
        chunk = nullptr;
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace

struct SoundCues::Opening {
    std::mutex lock;
    std::condition_variable settled;
    bool done = false;
    bool open = false;
    bool abandoned = false; // the cues went while the device was still opening
    std::array<Mix_Chunk*, CueCount> chunks{};
    std::array<QString, CueCount> paths;
    std::thread thread;
};

SwitchedCues::SwitchedCues(ShellContext& ctx, Factory makePlayer) : m_ctx(ctx), m_make(std::move(makePlayer))
{
    m_ctx.setSoundSwitch(this);
    setSoundOn(m_ctx.soundOn());
}

SwitchedCues::~SwitchedCues()
{
    m_ctx.setSoundSwitch(nullptr);
}

void SwitchedCues::play(const QString& cueName)
{
    if (m_player)
        m_player->play(cueName);
}

void SwitchedCues::setSoundOn(bool on)
{
    if (on && !m_player)
        m_player = m_make();
    else if (!on)
        m_player.reset(); // closes the sound device
}

SoundCues::SoundCues()
{
    open(defaultSearchDirs());
}

QStringList SoundCues::defaultSearchDirs()
{
    return searchDirs(QDir::currentPath(), QCoreApplication::applicationDirPath());
}

QStringList SoundCues::searchDirs(const QString& workingDir, const QString& exeDir)
{
    // Relative to the executable, so a package unpacked under any prefix
    // (or a tree installed to /usr/local) finds its own sounds.
    return {workingDir, exeDir, QDir::cleanPath(exeDir + QLatin1Char('/') + dataDirFromExe())};
}

QString SoundCues::dataDirFromExe()
{
    return QStringLiteral(PM_DATA_DIR_FROM_EXE);
}

SoundCues::SoundCues(const QStringList& searchDirs)
{
    open(searchDirs);
}

void SoundCues::open(const QStringList& searchDirs)
{
    // The game runs a Qt event loop and handles its own signals; SDL must not
    // take SIGINT/SIGTERM away from it. No video: sound needs no window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The sound server lists us under the running program's own name.
    SDL_SetHint(SDL_HINT_APP_NAME, QCoreApplication::applicationName().toUtf8().constData());

    // The files are looked for even without sound, so a broken installation
    // shows in the log on any machine, not only on one with a sound card.
    std::array<QString, CueCount> found;
    for (int i = 0; i < CueCount; ++i)
        found[i] = findCueFile(i, searchDirs);

    m_opening = std::make_shared<Opening>();
    m_opening->thread = std::thread([state = m_opening, found] {
        std::lock_guard<std::mutex> sdl(sdlAudioGuard());
        QString why;
        bool open = openAudioWith("pulseaudio");
        if (!open) {
            // Tell the player about the usual sound server, not the last resort.
            why = QString::fromUtf8(SDL_GetError());
            open = openAudioWith("pipewire");
        }
        if (!open) {
            StderrMuted quiet;
            open = openAudioWith("alsa");
        }
        if (!open)
            qInfo().noquote() << "Sound is off:" << (why.isEmpty() ? QString::fromUtf8(SDL_GetError()) : why);
        else
            Mix_AllocateChannels(CueCount);

        std::array<Mix_Chunk*, CueCount> chunks{};
        std::array<QString, CueCount> paths;
        QStringList missing, from;
        for (int i = 0; i < CueCount; ++i) {
            bool usable = !found[i].isEmpty();
            if (usable && open) {
                if (Mix_Chunk* chunk = Mix_LoadWAV(QFile::encodeName(found[i]).constData())) {
                    chunks[i] = chunk;
                    paths[i] = found[i];
                } else {
                    usable = false;
                }
            }
            if (!usable) {
                missing << QString::fromLatin1(kCues[i].file);
                continue;
            }
            const QString dir = found[i].chopped(int(std::strlen(kCues[i].file)) + 1);
            if (!from.contains(dir))
                from << dir;
        }
        if (!missing.isEmpty())
            qInfo().noquote() << "Silent sound cues (file missing or unreadable):" << missing.join(", ");
        else // says where an installed game found its sounds
            qInfo().noquote() << "All sound cues found in" << from.join(", ");

        std::unique_lock<std::mutex> lock(state->lock);
        if (state->abandoned) {
            // Nobody plays these any more: close what was opened, here.
            lock.unlock();
            if (open)
                closeAudio(chunks);
            return;
        }
        state->chunks = chunks;
        state->paths = paths;
        state->open = open;
        state->done = true;
        state->settled.notify_all();
    });
}

SoundCues::~SoundCues()
{
    std::unique_lock<std::mutex> lock(m_opening->lock);
    if (!m_opening->done) {
        // Still opening (a sound server that does not answer): the thread
        // closes what it opens itself, whenever it gets there.
        m_opening->abandoned = true;
        lock.unlock();
        m_opening->thread.detach();
        return;
    }
    const bool open = m_opening->open;
    std::array<Mix_Chunk*, CueCount> chunks = m_opening->chunks;
    m_opening->chunks = {};
    lock.unlock();
    m_opening->thread.join();
    if (open) {
        std::lock_guard<std::mutex> sdl(sdlAudioGuard());
        closeAudio(chunks);
    }
}

bool SoundCues::audioOpen() const
{
    std::lock_guard<std::mutex> lock(m_opening->lock);
    return m_opening->done && m_opening->open;
}

bool SoundCues::openingDone() const
{
    std::lock_guard<std::mutex> lock(m_opening->lock);
    return m_opening->done;
}

bool SoundCues::waitForOpening(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_opening->lock);
    return m_opening->settled.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_opening->done; });
}

int SoundCues::cueIndex(const QString& cueName)
{
    const QString upper = cueName.toUpper();
    for (int i = 0; i < CueCount; ++i) {
        if (upper == QLatin1String(kCues[i].upper))
            return i;
    }
    return -1;
}

QString SoundCues::cueFile(int cue)
{
    return cue >= 0 && cue < CueCount ? QString::fromLatin1(kCues[cue].file) : QString();
}

QString SoundCues::findCueFile(int cue, const QStringList& searchDirs)
{
    if (cue < 0 || cue >= CueCount)
        return {};
    for (const QString& dir : searchDirs) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(kCues[cue].file));
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

bool SoundCues::cueLoaded(int cue) const
{
    std::lock_guard<std::mutex> lock(m_opening->lock);
    return cue >= 0 && cue < CueCount && m_opening->done && m_opening->chunks[cue];
}

QString SoundCues::cuePath(int cue) const
{
    std::lock_guard<std::mutex> lock(m_opening->lock);
    return cue >= 0 && cue < CueCount && m_opening->done ? m_opening->paths[cue] : QString();
}

void SoundCues::play(const QString& cueName)
{
    const int cue = cueIndex(cueName);
    if (cue < 0)
        return;
    // Silent while the device is still opening; the lock is only ever held
    // for moments, never across the opening itself.
    std::lock_guard<std::mutex> lock(m_opening->lock);
    if (!m_opening->done || !m_opening->chunks[cue])
        return;
    // Playing on the cue's own channel cuts a still-sounding earlier play
    // and starts the sound whole from its beginning.
    Mix_PlayChannel(cue, m_opening->chunks[cue], 0);
}

} // namespace pm
