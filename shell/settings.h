#pragma once
// The per-user store both programs share: application "Peltermesh", section
// "Player Data". Every value is a short text.

#include <QString>
#include <memory>

class QSettings;

namespace pm {

class SettingsStore {
public:
    // The user's own store.
    SettingsStore();
    // A store in the given INI file (tests).
    explicit SettingsStore(const QString& iniPath);
    virtual ~SettingsStore();

    virtual QString read(const QString& name, const QString& def) const;
    virtual void write(const QString& name, const QString& text);
    bool contains(const QString& name) const;
    // Values of a group of their own (a program's statistics), beside the
    // shared section. writeIn leaves the file to the next sync(), so a
    // record of several values costs one write of the file.
    QString readIn(const QString& group, const QString& name, const QString& def) const;
    void writeIn(const QString& group, const QString& name, const QString& text);
    // Pushes pending writes to disk; called before the program ends at once.
    void sync();

private:
    std::unique_ptr<QSettings> m_s;
};

} // namespace pm
