#pragma once
// What a screen reader finds in a window: its accessibility tree walked as
// the toolkit offers it to assistive technology (no AT-SPI needed), and
// every control a player can press, type into or choose from that has no
// name to be read by.

#include <QAccessible>
#include <QMenu>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace pm::test {

inline bool isInteractiveRole(QAccessible::Role r)
{
    switch (r) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::Link:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

// Each unnamed control as "role objectName (x,y wxh)"; `controls` counts
// the interactive ones seen (a walk that found none saw nothing).
inline QStringList unnamedControls(QWidget* window, int* controls = nullptr)
{
    QStringList unnamed;
    int seen = 0;
    const std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* a, int depth) {
        if (!a || !a->isValid() || depth > 40)
            return;
        const QAccessible::State st = a->state();
        if (st.invisible)
            return;
        const QAccessible::Role role = a->role();
        // A scroll bar belongs to its box, which is named; its parts are
        // the toolkit's own.
        if (role == QAccessible::ScrollBar)
            return;
        if (isInteractiveRole(role) || st.focusable) {
            ++seen;
            if (a->text(QAccessible::Name).trimmed().isEmpty()) {
                const QRect r = a->rect();
                QObject* o = a->object();
                unnamed << QStringLiteral("%1 %2 (%3,%4 %5x%6)")
                               .arg(int(role))
                               .arg(o ? o->objectName() + QLatin1Char(':') + QLatin1String(o->metaObject()->className())
                                      : QStringLiteral("?"))
                               .arg(r.x())
                               .arg(r.y())
                               .arg(r.width())
                               .arg(r.height());
            }
        }
        for (int i = 0; i < a->childCount(); ++i)
            walk(a->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(window), 0);
    if (controls)
        *controls = seen;
    return unnamed;
}

} // namespace pm::test
