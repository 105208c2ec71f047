#pragma once
// The game's eight sound cues. Every sound of either program is one of them,
// played by name through the sniper window.

#include "shell/shellcontext.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

struct Mix_Chunk;

namespace pm {

class CuePlayer {
public:
    virtual ~CuePlayer() = default;
    virtual void play(const QString& cueName) = 0;
};

// The "Sound" switch in front of the program's cues: while it is off no cue
// plays and the player behind it, with its sound device, does not exist. It
// is made when the sound is on at start-up or is switched on (so an
// encounter still loads nothing) and dropped when it is switched off.
class SwitchedCues : public CuePlayer, public SoundSwitch {
public:
    using Factory = std::function<std::unique_ptr<CuePlayer>()>;
    // Registers with the context as its sound switch and follows its
    // stored state from the start.
    SwitchedCues(ShellContext& ctx, Factory makePlayer);
    ~SwitchedCues() override;

    void play(const QString& cueName) override;
    void setSoundOn(bool on) override;
    bool playerOpen() const { return m_player != nullptr; }

private:
    ShellContext& m_ctx;
    Factory m_make;
    std::unique_ptr<CuePlayer> m_player;
};

// One SDL_mixer channel per cue, so different cues sound together and a cue
// asked for again restarts from its beginning instead of being dropped.
// The files are opened once, when this object is made (with the sniper
// window at start-up); an encounter loads nothing.
//
// Opening runs on a thread of its own: a sound server can take its time or
// never answer at all (PipeWire without a sink holds the device's opening
// for good), and neither the start nor a panel may wait for it. Until the
// device is open every cue is silent; a device that never opens leaves the
// game silent, and its thread is left behind when this object goes.
class SoundCues : public CuePlayer {
public:
    enum Cue { Activate, Message, OpenDoor, PlayerClicks, PlayerHits, PlayerMisses, SniperShoots, StartGame, CueCount };

    // Looks in the working directory, then beside the executable, then in
    // the installed data folder, so the game also sounds when started from
    // a desktop menu.
    SoundCues();
    // Looks only in the given folders, in order (tests, benchmarks).
    explicit SoundCues(const QStringList& searchDirs);
    ~SoundCues() override;
    SoundCues(const SoundCues&) = delete;
    SoundCues& operator=(const SoundCues&) = delete;

    void play(const QString& cueName) override;

    // The cue a name stands for, ignoring case; -1 for a name that is none.
    static int cueIndex(const QString& cueName);
    // The cue's file relative to a search folder: "Sounds/OpenDoor.wav",
    // "PlayerClicks.wav".
    static QString cueFile(int cue);
    // Where the cue's file lies: the first search folder that has it, else
    // empty.
    static QString findCueFile(int cue, const QStringList& searchDirs);
    // The working directory, then the executable's folder, then the data
    // folder an installation puts next to the executable's (dataDirFromExe).
    static QStringList defaultSearchDirs();
    static QStringList searchDirs(const QString& workingDir, const QString& exeDir);
    // The installed data folder relative to the executable's folder, as the
    // install rules lay them out: "../share/games/peltermesh".
    static QString dataDirFromExe();

    // The device is open and the cues are loaded.
    bool audioOpen() const;
    // Opening has ended, either way.
    bool openingDone() const;
    // Tests and benchmarks: waits up to timeoutMs for the opening to end;
    // true when it has. The game never calls it.
    bool waitForOpening(int timeoutMs) const;
    bool cueLoaded(int cue) const;
    // The file a cue was loaded from, empty when it stays silent.
    QString cuePath(int cue) const;

    struct Opening; // shared with the opening thread, which may outlive this

private:
    void open(const QStringList& searchDirs);

    std::shared_ptr<Opening> m_opening;
};

} // namespace pm
