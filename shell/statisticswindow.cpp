/*
 * Shows the player's reaction record as a bar chart with a list of figures below it. The window
 * and its chart keep references to one ReactionRecord, which must outlive both, and neither stores
 * figures of its own. Whenever the record signals a change, refresh() takes a new summary,
 * rewrites each label and asks the chart to repaint, and the chart then reads the record again
 * while painting. Resetting goes through a question box that blocks only this window, and the
 * record is cleared from that box's finished signal.
 */
#include "statisticswindow.h"

#include "reactions.h"
#include "style.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPainter>

#include <algorithm>

namespace pm {

namespace {

constexpr int kMargin = 8;
constexpr int kRowHeight = 20;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 30;
// Room for the scale's words left of the bars and the legend above them.
constexpr int kScaleWidth = 52;
constexpr int kLegendHeight = 18;

// Names its translation context by hand because a free function has no tr(). The chart's scale and
// the window's labels both use it, so a time reads the same in either place.
QString msText(int ms)
{
    return QCoreApplication::translate("pm::StatisticsWindow", "%1 ms").arg(ms);
}

} // namespace

ReactionChart::ReactionChart(const ReactionRecord& record, QWidget* parent) : QWidget(parent), m_record(record)
{
    setFixedSize(kWidth, kHeight);
    setObjectName(QStringLiteral("reactionChart"));
}

void ReactionChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const QList<Reaction>& all = m_record.reactions();
    // Starting from the minimum keeps an empty or fast record on a steady scale, and it also means
    // a negative time, which stands for no time at all, cannot affect the top.
    int top = kMinScaleMs;
    for (const Reaction& r : all)
        top = std::max(top, r.ms);
    // Integer division rounds up to the next multiple of 500: 1000 stays 1000, while 1001 becomes
    // 1500 / 500 * 500 = 1500.
    top = (top + 499) / 500 * 500; // a round figure at the top

    // With the present constants this is 248 x 94 pixels at (52, 22), so its last row is 115 and
    // its last column 299.
    const QRect plot(kScaleWidth, kLegendHeight + 4, kWidth - kScaleWidth - 4, kHeight - kLegendHeight - 8);
    // Turns a time into a pixel row, counted upwards from the floor. On a scale of 1000 ms, 0
    // gives row 115, 500 gives 115 - 47 = 68 and 1000 gives 21. top never falls below kMinScaleMs,
    // so the division cannot be by zero.
    const auto yOf = [&](int ms) { return plot.bottom() - int(double(ms) * plot.height() / top); };

    // The scale: the top and the middle, in words and as faint lines.
    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    for (int ms : {top, top / 2, 0}) {
        const int y = yOf(ms);
        p.setPen(pal.color(QPalette::Midlight));
        p.drawLine(plot.left(), y, plot.right(), y);
        p.setPen(pal.color(QPalette::Text));
        p.drawText(QRect(2, y - 8, kScaleWidth - 6, 16), Qt::AlignRight | Qt::AlignVCenter, msText(ms));
    }

    // The legend, in the chart's own colours.
    const struct {
        QColor colour;
        const char* words;
    } legend[] = {{hitColour(), QT_TRANSLATE_NOOP("pm::ReactionChart", "hit")},
                  {missColour(), QT_TRANSLATE_NOOP("pm::ReactionChart", "missed")},
                  {firedColour(), QT_TRANSLATE_NOOP("pm::ReactionChart", "shot first")}};
    int x = kScaleWidth;
    const QFontMetrics fm(small);
    for (const auto& l : legend) {
        p.fillRect(x, 5, 9, 9, l.colour);
        x += 12;
        // The words were only marked for translation in the table and are looked up here at each
        // paint. The context named there has to stay this class's own, or tr() finds nothing and
        // the English shows.
        const QString w = tr(l.words);
        p.setPen(pal.color(QPalette::Text));
        p.drawText(QRect(x, 1, fm.horizontalAdvance(w) + 2, 16), Qt::AlignLeft | Qt::AlignVCenter, w);
        x += fm.horizontalAdvance(w) + 12;
    }

    // One bar per reaction, the newest on the right edge; a full record
    // spans the whole width.
    const double slot = double(plot.width()) / ReactionRecord::kKept;
    // With a hundred reactions kept, a slot is 2.48 pixels and its bar 1.73, which leaves a thin
    // gap. The lower bound keeps bars visible should more reactions be kept.
    const double barWidth = std::max(1.0, slot - 0.75);
    // Counted back from the right edge, so a short record leaves its free space on the left: ten
    // reactions at 2.48 pixels start at 300 - 24.8 = 275.2. The position stays fractional so that
    // rounding does not add up from bar to bar.
    double bx = plot.right() + 1 - all.size() * slot;
    for (const Reaction& r : all) {
        if (r.outcome == ReactionOutcome::Fired || r.ms < 0) {
            // No time to show: a short mark standing on the floor.
            const QColor c = r.outcome == ReactionOutcome::Fired ? firedColour() : missColour();
            p.fillRect(QRectF(bx, plot.bottom() - 6, barWidth, 7), c);
        } else {
            const QColor c = r.outcome == ReactionOutcome::Hit ? hitColour() : missColour();
            const int y = yOf(r.ms);
            // The extra pixel includes the floor row itself, so even a time of 0 ms leaves a bar
            // one pixel high.
            p.fillRect(QRectF(bx, y, barWidth, plot.bottom() - y + 1), c);
        }
        bx += slot;
    }

    // The median of the recent hits across the bars.
    const ReactionSummary s = m_record.summary();
    if (s.median) {
        QPen pen(pal.color(QPalette::Text));
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        const int y = yOf(*s.median);
        p.drawLine(plot.left(), y, plot.right(), y);
    }
}

// The base class limits its hint to a size derived from the font, which could make the window
// scroll on a screen with plenty of room. This one asks for the content's full hint plus the frame
// on both sides.
QSize FittingScrollArea::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const int f = 2 * frameWidth();
    return widget()->sizeHint() + QSize(f, f);
}

StatisticsWindow::StatisticsWindow(ReactionRecord& record, const QString& programName, const QIcon& icon)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_record(record)
    , m_programName(programName)
{
    setObjectName(QStringLiteral("statisticsWindow"));
    setWindowTitle(tr("%1 - Statistics").arg(programName));
    setWindowIcon(icon);
    setStyleSheet(style::boxStyleSheet());

    // Sized by what it shows; on a screen too small for that the chart and
    // the figures scroll, and the buttons stay in view below them.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("statisticsContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kMargin, kMargin, kMargin, 0);
    column->setSpacing(0);

    chart = new ReactionChart(record, content);
    chart->setAccessibleName(tr("Reaction times"));
    column->addWidget(chart, 0, Qt::AlignLeft);
    column->addSpacing(kMargin);

    // A child of the chart and not of the column, so it lies over the plot in the chart's
    // coordinates and takes no row when hidden.
    lblEmpty = new QLabel(tr("No reactions yet: they appear here as you play."), chart);
    lblEmpty->setTextFormat(Qt::PlainText);
    lblEmpty->setAlignment(Qt::AlignCenter);
    lblEmpty->setWordWrap(true);
    lblEmpty->setGeometry(kScaleWidth, 40, ReactionChart::kWidth - kScaleWidth - 8, 50);

    // Each call appends one label to the column, so the order of the calls below is the order on
    // screen. The minimum height keeps a row's place even when its text is empty, as the spread's
    // can be.
    const auto row = [&] {
        auto* l = new QLabel(content);
        l->setTextFormat(Qt::PlainText);
        l->setMinimumHeight(kRowHeight);
        column->addWidget(l);
        return l;
    };
    lblLast = row();
    lblBest = row();
    lblMedian = row();
    lblSpread = row();
    lblHitRate = row();
    lblMatches = row();

    figures = new FittingScrollArea(this);
    figures->setObjectName(QStringLiteral("figures"));
    figures->setFrameShape(QFrame::NoFrame);
    figures->setWidgetResizable(true);
    figures->setWidget(content);
    figures->setAccessibleName(tr("Reaction figures"));

    cmdClose = new QPushButton(tr("Close"), this);
    cmdClose->setDefault(true);
    cmdReset = new QPushButton(tr("Reset…"), this);
    for (QPushButton* b : {cmdReset, cmdClose})
        b->setMinimumSize(kButtonWidth, kButtonHeight);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    buttons->addStretch();
    buttons->addWidget(cmdReset);
    buttons->addWidget(cmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(figures, 1);
    layout->addLayout(buttons);
    // Close was created first and would otherwise come first by Tab; this matches the order on
    // screen.
    setTabOrder(cmdReset, cmdClose);

    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    connect(cmdReset, &QPushButton::clicked, this, &StatisticsWindow::cmdReset_Click);
    connect(&record, &ReactionRecord::changed, this, &StatisticsWindow::refresh);
    // Comes last because refresh() writes to every label and to the chart, which must all exist by
    // then.
    refresh();
}

// Needs only a record, not a window. A miss with a negative time is one pressed too soon, so it
// gets words in place of a number.
QString StatisticsWindow::lastText(const ReactionRecord& record)
{
    const ReactionSummary s = record.summary();
    if (!s.last)
        return tr("Last: none yet");
    switch (s.last->outcome) {
    case ReactionOutcome::Hit:
        return tr("Last: hit after %1").arg(msText(s.last->ms));
    case ReactionOutcome::Missed:
        return s.last->ms >= 0 ? tr("Last: missed after %1").arg(msText(s.last->ms))
                               : tr("Last: missed, pressed too soon");
    case ReactionOutcome::Fired:
        break;
    }
    return tr("Last: the sniper shot first");
}

void StatisticsWindow::refresh()
{
    const ReactionSummary s = m_record.summary();
    lblEmpty->setVisible(s.count == 0);
    lblLast->setText(lastText(m_record));
    lblBest->setText(s.best ? tr("Best hit: %1").arg(msText(*s.best)) : tr("Best hit: none yet"));
    if (s.median) {
        // One hit has no median worth the word, only its time.
        lblMedian->setText(s.medianOf == 1
                               ? tr("Median of the last hit: %1").arg(msText(*s.median))
                               : tr("Median of the last %1 hits: %2").arg(s.medianOf).arg(msText(*s.median)));
        // The quartiles are read only when at least two hits stand behind the median, so the
        // summary must supply both in that case. With a single hit the row stays blank.
        lblSpread->setText(s.medianOf < 2
                               ? QString()
                               : tr("Half of them within %1–%2").arg(*s.lowQuartile).arg(msText(*s.highQuartile)));
    } else {
        lblMedian->setText(tr("Median of the last hits: none yet"));
        lblSpread->setText(QString());
    }
    lblHitRate->setText(tr("Hit rate: %1 % of %2").arg(s.hitRatePercent()).arg(s.count));
    lblMatches->setText(tr("Matches won: %1 of %2").arg(m_record.matchesWon()).arg(m_record.matchesPlayed()));
    // What the bars show, for those who do not see them.
    int missed = 0;
    for (const Reaction& r : m_record.reactions())
        missed += r.outcome == ReactionOutcome::Missed ? 1 : 0;
    // Shots taken first are what remains after hits and misses: of 10 reactions with 6 hits and 3
    // misses, 1 was shot first. A further kind of outcome would be counted among them.
    chart->setAccessibleDescription(tr("%1 reactions: %2 hits, %3 missed, %4 shot first")
                                        .arg(s.count)
                                        .arg(s.hits)
                                        .arg(missed)
                                        .arg(s.count - s.hits - missed));
    chart->update();
}

void StatisticsWindow::cmdReset_Click()
{
    // The pointer clears itself when the box is deleted on closing, so a second question can be
    // asked only after the first is gone.
    if (m_question)
        return;
    auto* box = new QMessageBox(QMessageBox::Question, m_programName,
                                tr("Forget every reaction time and match counted so far?"),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_question = box;
    connect(box, &QMessageBox::finished, this, [this, box] {
        // Any way of closing the box other than the Yes button leaves the record as it was.
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            m_record.reset();
    });
    box->open(); // window-modal, and nothing waits for it
}

} // namespace pm
