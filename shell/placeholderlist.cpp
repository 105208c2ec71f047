#include "placeholderlist.h"

#include <QPainter>

namespace pm {

void PlaceholderList::setPlaceholderText(const QString& text)
{
    if (text == m_placeholder)
        return;
    m_placeholder = text;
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
    p.drawText(viewport()->rect().adjusted(kInset, kInset, -kInset, -kInset),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere, m_placeholder);
}

} // namespace pm
