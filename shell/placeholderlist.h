#pragma once
// A list that says so when it is empty: a grey line drawn inside it, not an
// item, so there is nothing to select, join or double-click.

#include <QListWidget>

namespace pm {

class PlaceholderList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

    // Shown while the list has no items; empty shows nothing.
    void setPlaceholderText(const QString& text);
    QString placeholderText() const { return m_placeholder; }
    // Whether the placeholder is drawn now.
    bool placeholderShown() const { return count() == 0 && !m_placeholder.isEmpty(); }
    QColor placeholderColour() const { return {0x70, 0x70, 0x70}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_placeholder;
};

} // namespace pm
