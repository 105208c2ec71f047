/*
 * Shows the running match and turns window events into calls on it. The scores, the winner and the
 * pause state are pushed in by the match through the view methods, and the labels merely display
 * them. Buttons and resizes travel the other way, as pause(), restored() and exitDialogOpened().
 * The constructor registers the panel as the match's view, so it has to run before Form_Load
 * starts the match. Resizes that arrive before that start has finished are held back by m_loaded.
 */
#include "frmgame.h"

#include "solocontext.h"

#include "shell/dialogs.h"
#include "shell/functions.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QEvent>

namespace pm::solo {

FrmGame::FrmGame(SoloContext& ctx) : Panel(ctx, tr("Pause"), kWidth, kHeight), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmGame"));

    const auto framed = [this](QRect place, const QString& text, Qt::Alignment align) {
        auto* l = new QLabel(text, this);
        l->setGeometry(place);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(align | Qt::AlignVCenter);
        l->setProperty("framed", true);
        return l;
    };
    lblScorePlayer = framed({5, 26, 35, 19}, QStringLiteral("0"), Qt::AlignHCenter);
    lblScoreComputer = framed({5, 49, 35, 19}, QStringLiteral("0"), Qt::AlignHCenter);
    lblNamePlayer = framed({44, 26, 101, 19}, tr("You"), Qt::AlignLeft);
    lblNameComputer = framed({44, 48, 101, 19}, tr("Computer"), Qt::AlignLeft);
    lblNamePlayer->setIndent(4);
    lblNameComputer->setIndent(4);

    m_ctx.match().setView(this);
}

void FrmGame::Form_Load()
{
    m_ctx.match().start();
    m_loaded = true;
}

void FrmGame::raisePanel()
{
    SetTopmost(m_ctx.platform(), this, true);
    setPanelHeight(kHeight);
    intFullHeight = kHeight;
}

void FrmGame::UpdateScores()
{
    m_ctx.match().UpdateScores();
}

void FrmGame::setAttackTimer()
{
    m_ctx.match().setAttackTimer();
}

void FrmGame::showScores(std::int16_t player, std::int16_t computer)
{
    // A changed score is told to assistive technology as its label's new name.
    for (auto [label, score] : {std::pair{lblScorePlayer, player}, std::pair{lblScoreComputer, computer}}) {
        const QString text = QString::number(score);
        // An unchanged score is skipped: going from 3:2 to 3:3 announces the computer's label
        // alone.
        if (label->text() == text)
            continue;
        label->setText(text);
        QAccessibleEvent e(label, QAccessible::NameChanged);
        m_ctx.announce(e);
    }
}

void FrmGame::showEndMessage(const QString& text)
{
    m_ctx.messageBox(this, text);
}

void FrmGame::markWinner(Winner winner)
{
    const auto bold = [](QLabel* l) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    };
    // Any other value leaves all four labels as they are. Nothing here turns the bold off again.
    if (winner == Winner::Player) {
        bold(lblScorePlayer);
        bold(lblNamePlayer);
    } else if (winner == Winner::Computer) {
        bold(lblScoreComputer);
        bold(lblNameComputer);
    }
}

void FrmGame::showPaused(bool paused)
{
    setWindowTitle(paused ? tr("Pelterbox - Paused") : QStringLiteral("Pelterbox"));
    setPausedLook(paused);
}

void FrmGame::cmbMinimize_Click()
{
    // Pressed while paused, the panel is on screen: the compositor did not
    // minimize it (or it was restored unseen). The same button resumes.
    if (m_ctx.match().bAmPaused) {
        clearMinimizedState();
        m_ctx.match().restored();
        return;
    }
    // Pausing comes first, so the match already stands still when the window state changes.
    // Form_Resize ignores changes while the panel is minimized, and the later restore resumes.
    m_ctx.match().pause();
    MinimizePanel(m_ctx, this);
}

// Reached from both resizes and state changes, so one restore can call restored() more than once,
// even with no pause before it.
void FrmGame::Form_Resize()
{
    if (!m_loaded || isMinimized())
        return;
    m_ctx.match().restored();
}

void FrmGame::resizeEvent(QResizeEvent* e)
{
    Panel::resizeEvent(e);
    Form_Resize();
}

void FrmGame::changeEvent(QEvent* e)
{
    Panel::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void FrmGame::cmbExit_Click()
{
    DlgExit& d = m_ctx.openExitDialog();
    d.InitExit();
    d.activateWindow();
    d.cmbNew->setFocus();
    hide();
    m_ctx.match().exitDialogOpened();
}

void FrmGame::closeEvent(QCloseEvent* e)
{
    // Closed from outside: offer the exit dialog, as the exit button does.
    e->ignore();
    // cmbExit_Click hides the panel, so a second close request finds it invisible and does not
    // open the dialog again.
    if (isVisible())
        cmbExit_Click();
}

} // namespace pm::solo
