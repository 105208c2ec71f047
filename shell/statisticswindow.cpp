#include "statisticswindow.h"

#include "reactions.h"
#include "style.h"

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

QString msText(int ms)
{
    return QStringLiteral("%1 ms").arg(ms);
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
    int top = kMinScaleMs;
    for (const Reaction& r : all)
        top = std::max(top, r.ms);
    top = (top + 499) / 500 * 500; // a round figure at the top

    const QRect plot(kScaleWidth, kLegendHeight + 4, kWidth - kScaleWidth - 4, kHeight - kLegendHeight - 8);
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
    } legend[] = {{hitColour(), "hit"}, {missColour(), "missed"}, {firedColour(), "shot first"}};
    int x = kScaleWidth;
    const QFontMetrics fm(small);
    for (const auto& l : legend) {
        p.fillRect(x, 5, 9, 9, l.colour);
        x += 12;
        const QString w = QString::fromLatin1(l.words);
        p.setPen(pal.color(QPalette::Text));
        p.drawText(QRect(x, 1, fm.horizontalAdvance(w) + 2, 16), Qt::AlignLeft | Qt::AlignVCenter, w);
        x += fm.horizontalAdvance(w) + 12;
    }

    // One bar per reaction, the newest on the right edge; a full record
    // spans the whole width.
    const double slot = double(plot.width()) / ReactionRecord::kKept;
    const double barWidth = std::max(1.0, slot - 0.75);
    double bx = plot.right() + 1 - all.size() * slot;
    for (const Reaction& r : all) {
        if (r.outcome == ReactionOutcome::Fired || r.ms < 0) {
            // No time to show: a short mark standing on the floor.
            const QColor c = r.outcome == ReactionOutcome::Fired ? firedColour() : missColour();
            p.fillRect(QRectF(bx, plot.bottom() - 6, barWidth, 7), c);
        } else {
            const QColor c = r.outcome == ReactionOutcome::Hit ? hitColour() : missColour();
            const int y = yOf(r.ms);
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

StatisticsWindow::StatisticsWindow(ReactionRecord& record, const QString& programName, const QIcon& icon)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_record(record)
    , m_programName(programName)
{
    setObjectName(QStringLiteral("statisticsWindow"));
    setWindowTitle(programName + QStringLiteral(" - Statistics"));
    setWindowIcon(icon);
    setStyleSheet(style::boxStyleSheet());

    chart = new ReactionChart(record, this);
    chart->move(kMargin, kMargin);

    lblEmpty = new QLabel(QStringLiteral("No reactions yet: they appear here as you play."), this);
    lblEmpty->setTextFormat(Qt::PlainText);
    lblEmpty->setAlignment(Qt::AlignCenter);
    lblEmpty->setWordWrap(true);
    lblEmpty->setGeometry(kMargin + kScaleWidth, kMargin + 40, ReactionChart::kWidth - kScaleWidth - 8, 50);

    int y = kMargin + ReactionChart::kHeight + kMargin;
    const auto row = [&] {
        auto* l = new QLabel(this);
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(kMargin, y, ReactionChart::kWidth, kRowHeight);
        y += kRowHeight;
        return l;
    };
    lblLast = row();
    lblBest = row();
    lblMedian = row();
    lblSpread = row();
    lblHitRate = row();
    lblMatches = row();

    y += kMargin;
    const int right = kMargin + ReactionChart::kWidth;
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setGeometry(right - kButtonWidth, y, kButtonWidth, kButtonHeight);
    cmdClose->setDefault(true);
    cmdReset = new QPushButton(QStringLiteral("Reset…"), this);
    cmdReset->setGeometry(right - 2 * kButtonWidth - kMargin, y, kButtonWidth, kButtonHeight);
    cmdReset->setAutoDefault(false);
    setFixedSize(right + kMargin, y + kButtonHeight + kMargin);
    setTabOrder(cmdReset, cmdClose);

    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    connect(cmdReset, &QPushButton::clicked, this, &StatisticsWindow::cmdReset_Click);
    connect(&record, &ReactionRecord::changed, this, &StatisticsWindow::refresh);
    refresh();
}

QString StatisticsWindow::lastText(const ReactionRecord& record)
{
    const ReactionSummary s = record.summary();
    if (!s.last)
        return QStringLiteral("Last: none yet");
    switch (s.last->outcome) {
    case ReactionOutcome::Hit:
        return QStringLiteral("Last: hit after %1").arg(msText(s.last->ms));
    case ReactionOutcome::Missed:
        return s.last->ms >= 0 ? QStringLiteral("Last: missed after %1").arg(msText(s.last->ms))
                               : QStringLiteral("Last: missed, pressed too soon");
    case ReactionOutcome::Fired:
        break;
    }
    return QStringLiteral("Last: the sniper shot first");
}

void StatisticsWindow::refresh()
{
    const ReactionSummary s = m_record.summary();
    lblEmpty->setVisible(s.count == 0);
    lblLast->setText(lastText(m_record));
    lblBest->setText(s.best ? QStringLiteral("Best hit: %1").arg(msText(*s.best))
                            : QStringLiteral("Best hit: none yet"));
    if (s.median) {
        lblMedian->setText(QStringLiteral("Median of the last %1 hits: %2").arg(s.medianOf).arg(msText(*s.median)));
        lblSpread->setText(
            QStringLiteral("Half of them within %1–%2").arg(*s.lowQuartile).arg(msText(*s.highQuartile)));
    } else {
        lblMedian->setText(QStringLiteral("Median of the last hits: none yet"));
        lblSpread->setText(QString());
    }
    lblHitRate->setText(QStringLiteral("Hit rate: %1 % of %2").arg(s.hitRatePercent()).arg(s.count));
    lblMatches->setText(
        QStringLiteral("Matches won: %1 of %2").arg(m_record.matchesWon()).arg(m_record.matchesPlayed()));
    chart->update();
}

void StatisticsWindow::cmdReset_Click()
{
    if (m_question)
        return;
    auto* box = new QMessageBox(QMessageBox::Question, m_programName,
                                QStringLiteral("Forget every reaction time and match counted so far?"),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_question = box;
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            m_record.reset();
    });
    box->open(); // window-modal, and nothing waits for it
}

} // namespace pm
