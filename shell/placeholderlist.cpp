#include "placeholderlist.h"

#include <QPainter>
#include <QTextOption>

namespace pm {

void PlaceholderList::setPlaceholderText(const QString& text)
{
    if (text == m_placeholder)
        return;
    m_placeholder = text;
    // A screen reader hears what the grey line says.
    setAccessibleDescription(text);
    viewport()->update();
}

void PlaceholderList::paintEvent(QPaintEvent* e)
{
    QListWidget::paintEvent(e);
    if (!placeholderShown())
        return;
    QPainter p(viewport());
    p.setPen(placeholderColour());
    p.setFont(font());
    constexpr int kInset = 4;
    // Lines break between words; only a word too long for a line (a long
    // host name) breaks inside.
    QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p.drawText(QRectF(viewport()->rect().adjusted(kInset, kInset, -kInset, -kInset)), m_placeholder, option);
}

} // namespace pm
