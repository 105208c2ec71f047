/*
 * Builds the programs' texts about themselves: English paragraphs are picked by program name,
 * looked up in the player's language and joined as plain text. The long paragraphs are constants
 * that helpText() translates when howToPlay() asks for them; the short ones are translated where
 * they are written. Nothing is cached, so a text follows the translators installed at the time of
 * the call. about() is put together from version(), summary() and licence(), so a change to one of
 * those shows there too.
 */
#include "helptexts.h"

#include <QCoreApplication>

namespace pm::help {

namespace {

// The translation tools can't see a text passed in a variable, so each constant given to this
// function is marked with QT_TRANSLATE_NOOP. The context in the mark must be the same "pm::help"
// as here, or the lookup fails and the English text is shown. The English text is itself the key:
// rewording it parts it from its existing translations.
QString helpText(const char* text)
{
    return QCoreApplication::translate("pm::help", text);
}

bool isMesh(const QString& programName)
{
    // The match is exact, capitals included. Every other name, "peltermesh" too, gets the
    // single-player texts, so callers must pass the program's proper name and not that of its
    // executable.
    return programName == QLatin1String("Peltermesh");
}

// What both programs share: the encounter and the title strip.
const char* const kEncounter = QT_TRANSLATE_NOOP(
    "pm::help",
    "Without warning a sniper pops up in a small window somewhere on your screen, above every other window. At "
    "first the window shows only the patch of desktop beneath it; then that picture slides open like a door and "
    "the sniper takes aim.\n\n"
    "You have one click. Hit the sniper's body before it fires (1.0 to 1.6 seconds after it appeared, by "
    "difficulty) and you survive; miss, or be too slow, and the sniper fires. Four seconds after it came, the door "
    "closes and the window is gone.\n\n");

// The markers %1 and %2 are filled by howToPlay(), with nothing for the single-player program:
// there the menu list reads "the sound switch and About". The punctuation and spaces around an
// insert therefore belong to the insert, not to this text.
const char* const kTitleStrip = QT_TRANSLATE_NOOP(
    "pm::help",
    "Every panel has the same title strip. Drag the panel by its caption. The first button minimizes the panel "
    "(on the match panel this pauses the match until you restore it), the second folds the panel to its title "
    "strip without pausing (also a double click on the caption), the third leaves. Right-click the caption, or "
    "press the menu key, for this menu: statistics of your reaction times, these rules, the sound switch%1 and "
    "About.\n\n"
    "Keys: Tab and Shift+Tab walk a panel's controls, Space or Return presses the one with the focus, Left and "
    "Right step a setting on its arrow. The menu key or Shift+F10 opens the menu, P or Pause is the first title "
    "button, S the slim mode, Ctrl+Q leaves, F1 shows these rules and Ctrl+H the statistics.%2");

// Ends with a blank line, as kEncounter and kMesh do, because howToPlay() appends the next part
// directly.
const char* const kSolo = QT_TRANSLATE_NOOP(
    "pm::help",
    "Pelterbox is you against the computer. A hit on the sniper is a point for you; a shot is a point for the "
    "computer.\n\n"
    "On the preferences panel choose how often snipers come (Interval), the difficulty (how soon the sniper "
    "fires), a time limit and a score limit, then press \"Start game\". The arrows step each setting; with the "
    "keyboard, Tab to an arrow and use the Left and Right keys.\n\n"
    "The match panel keeps the score of \"You\" and \"Computer\" and stays on top while you work. The match ends "
    "when a side reaches the score limit, or when the time is up; the winner is shown in bold.\n\n");

// The port number stands here twice, and the menu item's name "Open router port" comes again in
// the words howToPlay() inserts; keep them in step.
const char* const kMesh = QT_TRANSLATE_NOOP(
    "pm::help",
    "Peltermesh lets up to six players on a local network or the Internet send snipers to each other's "
    "desktops. One player starts a game and chooses the interval, the difficulty, the time limit and the score "
    "limit in the lobby; the others join it from the list of games found.\n\n"
    "In the match every player is listed with a cross-hair button, the score and the name. The green bar is your "
    "energy: when it is full the buttons light up; a press sends your sniper to that player's desktop, empties "
    "the bar, and a small window shows you your own sniper at work.\n\n"
    "A kill is worth 10 points to the attacker and costs the victim 10; a hit on the sniper is worth 1 to the "
    "victim and costs the attacker 1. Pausing (the first title button) costs the whole bar and greys your row on "
    "the others' panels; nobody can attack you meanwhile. Double-click another player's name to whisper to that "
    "player alone. The match ends everywhere when someone reaches the score limit or the time limit; the best "
    "are shown in bold.\n\n"
    "Internet play: while you host, Peltermesh asks your home router to forward TCP port 29760 to your machine "
    "(by NAT-PMP or UPnP), and the lobby shows the address the others type into the server dialog. If the router "
    "does not do it, forward that port by hand, and let it through your firewall. \"Open router port\" in this "
    "menu keeps the router out of it. Leave the address empty to search the local network (UDP port 29760).\n\n");

} // namespace

QString version()
{
    // PM_VERSION must be a quoted string literal, since QStringLiteral takes nothing else.
    return QStringLiteral(PM_VERSION);
}

QString summary(const QString& programName)
{
    if (isMesh(programName))
        return QCoreApplication::translate(
            "pm::help", "A networked reflex game: up to six players send snipers to each other's desktops.");
    return QCoreApplication::translate(
        "pm::help", "A reflex game: snipers pop up on your desktop, and you have one click before they fire.");
}

QString howToPlay(const QString& programName)
{
    const bool mesh = isMesh(programName);
    // Only the title strip goes through arg(), so the other parts need no markers. Both inserts go
    // in with one call, which doesn't search the inserted words for markers again. They are handed
    // out by ascending marker number, so a translation must keep both %1 and %2: without %1, the
    // router words would land at %2.
    return helpText(kEncounter) + helpText(mesh ? kMesh : kSolo)
        + helpText(kTitleStrip)
              .arg(mesh ? QCoreApplication::translate("pm::help", ", the router switch (\"Open router port\")")
                        : QString(),
                   mesh ? QCoreApplication::translate(
                       "pm::help",
                       " In the match, 1 to 5 attack the other players in the list's order "
                       "(Alt+1 to Alt+5 from the chat input); Return on a name whispers.")
                        : QString());
}

QString licence()
{
    return QCoreApplication::translate("pm::help",
                                       "Free software under the GNU General Public License, version 3 or later "
                                       "(GPL-3.0-or-later), the artwork and sounds too. It comes with no warranty.");
}

QString about(const QString& programName)
{
    return programName + QLatin1Char(' ') + version() + QStringLiteral("\n\n") + summary(programName)
        + QStringLiteral("\n\n") + licence();
}

} // namespace pm::help
