#pragma once
// The "Statistics" window: how fast the player has been. The picture comes
// first (one bar per reaction of the last hundred, green for a hit, amber
// for a miss, a red mark for a shot taken first, and the median of the
// recent hits as a line across), the figures below it, then "Reset", which
// asks first.
//
// A window of the desktop's own look, not a panel: it is read, not played.

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <QMessageBox>

namespace pm {

class ReactionRecord;

// The bars of the last hundred reactions, oldest on the left.
class ReactionChart : public QWidget {
    Q_OBJECT
public:
    explicit ReactionChart(const ReactionRecord& record, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kWidth, kHeight}; }

    static constexpr int kWidth = 304;
    static constexpr int kHeight = 120;
    // The time the top of the chart stands for at least (the slowest shoot
    // time is 1600 ms; a slower reaction only happens after a miss).
    static constexpr int kMinScaleMs = 1000;

    QColor hitColour() const { return {0x3c, 0xa0, 0x4a}; }
    QColor missColour() const { return {0xe0, 0x9a, 0x1c}; }
    QColor firedColour() const { return {0xc8, 0x32, 0x32}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const ReactionRecord& m_record;
};

// A scroll area as large as what it shows: a window sized by its content
// takes its whole size, and only a smaller screen makes it scroll.
class FittingScrollArea : public QScrollArea {
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override;
};

class StatisticsWindow : public QDialog {
    Q_OBJECT
public:
    // title: the program's name, as every window of it is titled.
    StatisticsWindow(ReactionRecord& record, const QString& programName, const QIcon& icon);

    ReactionChart* chart;
    QLabel* lblEmpty; // over the chart while nothing is recorded
    QLabel* lblLast;
    QLabel* lblBest;
    QLabel* lblMedian;
    QLabel* lblSpread;
    QLabel* lblHitRate;
    QLabel* lblMatches;
    QPushButton* cmdReset;
    QPushButton* cmdClose;
    QScrollArea* figures; // the chart and the figures, above the buttons

    // The labels' texts from the record.
    void refresh();
    // Asks whether to forget everything; the question box while it shows.
    void cmdReset_Click();
    QMessageBox* resetQuestion() const { return m_question; }

    static QString lastText(const ReactionRecord& record);

private:
    ReactionRecord& m_record;
    QString m_programName;
    QPointer<QMessageBox> m_question;
};

} // namespace pm
