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

    bool audioOpen() const { return m_audioOpen; }
    bool cueLoaded(int cue) const;
    // The file a cue was loaded from, empty when it stays silent.
    QString cuePath(int cue) const;

private:
    void open(const QStringList& searchDirs);

    bool m_sdlInit = false;
    bool m_audioOpen = false;
    std::array<Mix_Chunk*, CueCount> m_chunks{};
    std::array<QString, CueCount> m_paths;
};

} // namespace pm
