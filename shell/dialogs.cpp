#include "dialogs.h"

#include "functions.h"
#include "panel.h"
#include "shellcontext.h"
#include "style.h"

#include <QCloseEvent>

#include <QCoreApplication>
#include <algorithm>

namespace pm {

namespace {
constexpr Qt::WindowFlags kFixedDialog = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

DlgMinimize::DlgMinimize(ShellContext& ctx)
    // A tool window keeps the warning off the taskbar while the panel is minimized.
    : QDialog(nullptr, kFixedDialog | Qt::Tool)
    , m_ctx(ctx)
{
    setWindowTitle(tr("%1 - Information").arg(ctx.programName()));
    setModal(false);
    setFixedSize(281, 136);

    PictureInfo = new QLabel(this);
    PictureInfo->setGeometry(8, 8, 32, 32);
    PictureInfo->setPixmap(style::picture(QStringLiteral("info.png"), 32, 32));

    lblText = new QLabel(this);
    lblText->setGeometry(48, 6, 225, 58); // four lines at the desktop's font size
    lblText->setWordWrap(true);
    lblText->setTextFormat(Qt::PlainText);
    // One text for both programs, naming the one that shows it.
    lblText->setText(tr("By minimizing %1 you are pausing the game. If you don't want that, try the "
                        "\"Slim mode\"-button instead.")
                         .arg(ctx.programName()));

    CheckNoShow = new QCheckBox(tr("Don't show this message again."), this);
    CheckNoShow->setGeometry(48, 64, 225, 26);

    cmdOk = new QPushButton(tr("OK"), this);
    cmdOk->setGeometry(106, 96, 69, 32);
    cmdOk->setDefault(true);

    // A language whose words for the check box are longer widens the
    // dialog (a check box neither wraps nor cuts); the text and the button
    // follow the width.
    const int wider = std::max(0, CheckNoShow->sizeHint().width() - CheckNoShow->width());
    if (wider > 0) {
        setFixedSize(width() + wider, height());
        for (QWidget* w : {static_cast<QWidget*>(lblText), static_cast<QWidget*>(CheckNoShow)})
            w->resize(w->width() + wider, w->height());
        cmdOk->move(cmdOk->x() + wider / 2, cmdOk->y());
    }
    connect(cmdOk, &QPushButton::clicked, this, &DlgMinimize::cmdOk_Click);
}

void DlgMinimize::showWarning()
{
    const QSize s = m_ctx.platform().screenSize();
    move((s.width() - width()) / 2, (s.height() - height()) / 2);
    show();
    raise();
}

void DlgMinimize::cmdOk_Click()
{
    if (CheckNoShow->isChecked())
        m_ctx.settings().write(QStringLiteral("Minimize Warning"), QStringLiteral("no"));
    m_ctx.bNoMinimizeWarning = true;
    hide();
}

DlgExit::DlgExit(ShellContext& ctx, Panel* matchPanel) : QDialog(nullptr, kFixedDialog), m_ctx(ctx), m_match(matchPanel)
{
    setWindowTitle(ctx.programName());
    setWindowIcon(ctx.programIcon());
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Wide enough for the window manager's title bar to show the program's
    // name whole beside its icon and buttons: the dialog asks for no
    // minimize or maximize box (a fixed size, and motif hints without
    // them), but openbox 3.6 draws both on any dialog all the same.
    constexpr int kExitWidth = 200;
    setFixedSize(kExitWidth, 186);

    lblHeading = new QLabel(this);
    lblHeading->setGeometry(8, 6, kExitWidth - 16, 54);
    lblHeading->setWordWrap(true);
    lblHeading->setTextFormat(Qt::PlainText);
    lblHeading->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont f = lblHeading->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    lblHeading->setFont(f);
    lblHeading->setText(tr("Do you want to quit the game completely, or start a new game?"));

    // The buttons are as wide as the design's 69 pixels, or as their words
    // in the player's language need, centred.
    int buttonWidth = 69;
    for (const QString& t : {tr("New Game"), tr("Quit"), tr("Cancel")})
        buttonWidth = std::max(buttonWidth, fontMetrics().horizontalAdvance(t) + 16);
    buttonWidth = std::min(buttonWidth, kExitWidth - 16);
    const int buttonX = (kExitWidth - buttonWidth) / 2;

    cmbNew = new QPushButton(tr("New Game"), this);
    cmbNew->setGeometry(buttonX, 64, buttonWidth, 32);
    // The default for Enter; Return on a focused button presses that one.
    cmbNew->setDefault(true);
    cmbNew->setAutoDefault(true);
    cmbQuit = new QPushButton(tr("Quit"), this);
    cmbQuit->setGeometry(buttonX, 104, buttonWidth, 32);
    CancelButton = new QPushButton(tr("Cancel"), this);
    CancelButton->setGeometry(buttonX, 144, buttonWidth, 32);

    connect(cmbNew, &QPushButton::clicked, this, &DlgExit::cmbNew_Click);
    connect(cmbQuit, &QPushButton::clicked, this, &DlgExit::cmbQuit_Click);
    connect(CancelButton, &QPushButton::clicked, this, &DlgExit::CancelButton_Click);

    // Loading: centred over the match panel, which hides, then beside it.
    CenterOverForm(ctx.platform(), this, m_match);
    m_match->hide();
    SetTopmost(ctx.platform(), this, true);
    placeBesideMatchPanel();
}

void DlgExit::placeBesideMatchPanel()
{
    move(m_match->x() + 10, m_match->y() + 10);
}

void DlgExit::InitExit()
{
    SetTopmost(m_ctx.platform(), m_match, false);
    SetTopmost(m_ctx.platform(), this, true);
    placeBesideMatchPanel();
    show();
}

void DlgExit::cmbNew_Click()
{
    // The fresh copy is our own executable by its full path, so it is found
    // whatever the working directory; it inherits this one's.
    const QString self = QCoreApplication::applicationFilePath();
    if (!m_ctx.platform().startProgram(self)) {
        m_ctx.messageBox(this, tr("A new game could not be started."));
        return;
    }
    SavePositionAndEnd(m_ctx, m_ctx.newGamePlacePanel());
}

void DlgExit::cmbQuit_Click()
{
    SavePositionAndEnd(m_ctx, m_match);
}

void DlgExit::CancelButton_Click()
{
    ReturnToGame();
}

void DlgExit::reject()
{
    ReturnToGame(); // Escape
}

void DlgExit::closeEvent(QCloseEvent* e)
{
    if (!m_returning) {
        e->ignore();
        ReturnToGame();
        return;
    }
    QDialog::closeEvent(e);
}

void DlgExit::ReturnToGame()
{
    if (m_returning)
        return;
    m_returning = true;
    m_match->show();
    SetTopmost(m_ctx.platform(), this, false);
    SetTopmost(m_ctx.platform(), m_match, true);
    hide();
    m_ctx.forgetExitDialog();
    deleteLater();
    m_ctx.afterReturnToGame();
}

} // namespace pm
