#pragma once
// The per-user store both programs share: application "Peltermesh", section
// "Player Data". Every value is a short text.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QSettings;
class QVariant;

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
    // Runs `change` (reads and writes of a group) as one step against what
    // the file holds now: under a lock every copy of either program takes
    // for it, after reading back what other copies wrote, and written out
    // before the lock is let go. Two copies that both add to a list keep
    // both additions. Waits a few seconds at most for another copy's step;
    // a lock that cannot be had (an unwritable folder) does not stop the
    // change.
    void updateIn(const std::function<void()>& change);
    // The file behind the store.
    QString fileName() const;

    // A stored value as text. Edited by hand, "a, b" reads as a list to the
    // toolkit: it comes back as the text that was typed. A value that is no
    // text at all is missing.
    static std::optional<QString> textOf(const QVariant& v);

private:
    std::unique_ptr<QSettings> m_s;
};

} // namespace pm
