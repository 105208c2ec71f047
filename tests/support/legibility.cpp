/*
 * Judges text by the pixels on the screen. contrastReport grabs the area of a label or button and
 * hands it to textContrast, which takes the commonest colour as the background. measureModalBox
 * and measureWindow wait for the window to be exposed and drawn first, since an earlier grab would
 * measure whatever lay there before. checkLabelFits works from size hints and reads no pixels.
 */
#include "legibility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace pm::test {

namespace {

double luminance(const QColor& c)
{
    // Undoes the sRGB transfer curve, linear near black and a power above it, so white gives a
    // luminance of 1 and black 0.
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter: black and
    // white give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double textContrast(const QImage& picture)
{
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ++counts[img.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // The ratio of equal colours, and so the result for an empty or single-coloured picture.
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrastRatio(QColor(background), QColor(it.key())));
    return best;
}

QImage grabFromScreen(QWidget* w)
{
    const QPoint topLeft = w->mapToGlobal(QPoint(0, 0));
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen->grabWindow(0, topLeft.x(), topLeft.y(), w->width(), w->height()).toImage();
}

QStringList contrastReport(QWidget* window, double* lowest)
{
    QStringList report;
    // Above the highest possible ratio of 21, so 100 in *lowest means that nothing was measured.
    double low = 100;
    const auto measure = [&](QWidget* w, const QString& text) {
        if (text.trimmed().isEmpty() || !w->isVisible())
            return;
        const double ratio = textContrast(grabFromScreen(w));
        low = std::min(low, ratio);
        report << QStringLiteral("%1: %2").arg(text).arg(ratio, 0, 'f', 2);
    };
    for (QLabel* l : window->findChildren<QLabel*>())
        measure(l, l->text());
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        measure(b, b->text());
    if (lowest)
        *lowest = low;
    return report;
}

void checkLabelFits(QStringList& misfits, QLabel* l, const QString& text, bool bold)
{
    l->ensurePolished();
    const QString before = l->text();
    const QFont font = l->font();
    QFont shown = font;
    shown.setBold(bold);
    l->setFont(shown);
    l->setText(text);
    // A wrapping label is asked at its present width and can only fail on height; otherwise the
    // size hint may fail either way.
    const QSize need = l->wordWrap() ? QSize(l->width(), l->heightForWidth(l->width())) : l->sizeHint();
    if (need.width() > l->width() || need.height() > l->height())
        misfits << QStringLiteral("%1 needs %2x%3 in %4x%5")
                       .arg(text)
                       .arg(need.width())
                       .arg(need.height())
                       .arg(l->width())
                       .arg(l->height());
    l->setText(before);
    l->setFont(font);
}

void keepScreenshot(const QString& name)
{
    const QString dir = qEnvironmentVariable("PM_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

Measured measureModalBox(const std::function<void()>& open, const QString& shotName)
{
    Measured m;
    QTimer poll;
    poll.setInterval(50);
    // open() blocks in the box's own event loop, so a timer run by that loop does the measuring
    // and must be started before open().
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->windowHandle() || !box->windowHandle()->isExposed())
            return;
        // Stopped first, because qWait runs the event loop and another tick would start a second
        // measurement.
        poll.stop();
        QTest::qWait(200); // drawn and flushed to the server
        m.text = box->text();
        m.report = contrastReport(box, &m.lowest);
        keepScreenshot(shotName);
        box->buttons().first()->click();
    });
    poll.start();
    open();
    return m;
}

Measured measureWindow(QWidget* window, const QString& shotName)
{
    Measured m;
    // lowest stays 0 here, so a window that never appeared cannot pass as readable.
    if (!QTest::qWaitForWindowExposed(window))
        return m;
    QTest::qWait(200);
    m.text = window->windowTitle();
    m.report = contrastReport(window, &m.lowest);
    keepScreenshot(shotName);
    return m;
}

} // namespace pm::test
