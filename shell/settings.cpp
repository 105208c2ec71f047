/*
 * Stores short texts through QSettings, under the shared section or a group the caller names, with
 * keys built as group/name. write() syncs at once, whereas writeIn() only leaves its value
 * pending. updateIn() puts a sync on either side of the caller's change and holds a lock file
 * around all three.
 */
#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStringList>

namespace pm {

static const char* const kSection = "Player Data";

SettingsStore::SettingsStore()
    : m_s(std::make_unique<QSettings>(QStringLiteral("Peltermesh"), QStringLiteral("Peltermesh")))
{
}

SettingsStore::SettingsStore(const QString& iniPath) : m_s(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore() = default;

std::optional<QString> SettingsStore::textOf(const QVariant& v)
{
    if (!v.isValid())
        return std::nullopt;
    // ReactionRecord also splits at commas, so a list rejoined here still loads as separate
    // entries.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    if (!v.canConvert<QString>())
        return std::nullopt;
    return v.toString();
}

QString SettingsStore::read(const QString& name, const QString& def) const
{
    const QString key = QLatin1String(kSection) + QLatin1Char('/') + name;
    // The default covers both a missing key and a value that has no text form.
    return textOf(m_s->value(key)).value_or(def);
}

void SettingsStore::write(const QString& name, const QString& text)
{
    m_s->setValue(QLatin1String(kSection) + QLatin1Char('/') + name, text);
    m_s->sync();
}

bool SettingsStore::contains(const QString& name) const
{
    return m_s->contains(QLatin1String(kSection) + QLatin1Char('/') + name);
}

QString SettingsStore::readIn(const QString& group, const QString& name, const QString& def) const
{
    return textOf(m_s->value(group + QLatin1Char('/') + name)).value_or(def);
}

void SettingsStore::writeIn(const QString& group, const QString& name, const QString& text)
{
    m_s->setValue(group + QLatin1Char('/') + name, text);
}

void SettingsStore::sync()
{
    m_s->sync();
}

QString SettingsStore::fileName() const
{
    return m_s->fileName();
}

void SettingsStore::updateIn(const std::function<void()>& change)
{
    // Not the toolkit's own lock beside the file (it takes that one inside
    // sync()), but one of ours around the whole read, change and write.
    constexpr int kWaitMs = 5000;
    const QString file = fileName();
    // The lock file cannot be created in a folder that does not exist yet.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QLockFile lock(file + QStringLiteral(".update.lock"));
    const bool locked = lock.tryLock(kWaitMs);
    m_s->sync(); // what the other copies wrote meanwhile
    // The change must not call updateIn() on the same store: the inner lock would wait out its
    // full time against the outer one.
    change();
    // Has to come before the unlock, since the next copy reads the file as soon as it gets the
    // lock.
    m_s->sync();
    if (locked)
        lock.unlock();
}

} // namespace pm
