#include "settings.h"

#include <QSettings>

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

QString SettingsStore::read(const QString& name, const QString& def) const
{
    const QString key = QLatin1String(kSection) + QLatin1Char('/') + name;
    const QVariant v = m_s->value(key);
    return v.isValid() ? v.toString() : def;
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
    const QVariant v = m_s->value(group + QLatin1Char('/') + name);
    return v.isValid() ? v.toString() : def;
}

void SettingsStore::writeIn(const QString& group, const QString& name, const QString& text)
{
    m_s->setValue(group + QLatin1Char('/') + name, text);
}

void SettingsStore::sync()
{
    m_s->sync();
}

} // namespace pm
