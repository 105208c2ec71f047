<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>pm::DlgExit</name>
    <message>
        <source>Do you want to quit the game completely, or start a new game?</source>
        <translation>Willst du das Spiel ganz beenden oder ein neues beginnen?</translation>
    </message>
    <message>
        <source>New Game</source>
        <translation>Neues Spiel</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>A new game could not be started.</source>
        <translation>Ein neues Spiel konnte nicht gestartet werden.</translation>
    </message>
</context>
<context>
    <name>pm::DlgMinimize</name>
    <message>
        <source>%1 - Information</source>
        <translation>%1 – Hinweis</translation>
    </message>
    <message>
        <source>By minimizing %1 you are pausing the game. If you don&apos;t want that, try the &quot;Slim mode&quot;-button instead.</source>
        <translation>Wenn du %1 minimierst, hältst du das Spiel an. Willst du das nicht, nimm stattdessen den Knopf „Schmaler Modus“.</translation>
    </message>
    <message>
        <source>Don&apos;t show this message again.</source>
        <translation>Diesen Hinweis nicht mehr zeigen.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>pm::Panel</name>
    <message>
        <source>Toggle Slim Mode</source>
        <translation>Schmaler Modus ein/aus</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Verlassen</translation>
    </message>
    <message>
        <source>Statistics…</source>
        <translation>Statistik…</translation>
    </message>
    <message>
        <source>How to play…</source>
        <translation>Spielregeln…</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Ton</translation>
    </message>
    <message>
        <source>About…</source>
        <translation>Über…</translation>
    </message>
    <message>
        <source>%1 down</source>
        <translation>%1 zurück</translation>
    </message>
    <message>
        <source>%1 up</source>
        <translation>%1 vor</translation>
    </message>
</context>
<context>
    <name>pm::PortalScreenCast</name>
    <message>
        <source>the screen cast stream stopped (%1)</source>
        <translation>die Bildschirmübertragung brach ab (%1)</translation>
    </message>
    <message>
        <source>sharing the screen was not allowed</source>
        <translation>das Teilen des Bildschirms wurde nicht erlaubt</translation>
    </message>
    <message>
        <source>there is no desktop session bus</source>
        <translation>es gibt keinen Sitzungsbus des Desktops</translation>
    </message>
    <message>
        <source>the desktop portal does not answer (%1)</source>
        <translation>das Desktop-Portal antwortet nicht (%1)</translation>
    </message>
    <message>
        <source>the desktop portal cannot share a screen</source>
        <translation>das Desktop-Portal kann keinen Bildschirm teilen</translation>
    </message>
    <message>
        <source>the desktop portal refused the screen cast (%1)</source>
        <translation>das Desktop-Portal lehnte die Bildschirmübertragung ab (%1)</translation>
    </message>
    <message>
        <source>the desktop portal could not share the screen</source>
        <translation>das Desktop-Portal konnte den Bildschirm nicht teilen</translation>
    </message>
    <message>
        <source>the desktop ended the screen cast</source>
        <translation>der Desktop beendete die Bildschirmübertragung</translation>
    </message>
    <message>
        <source>the desktop portal made no screen cast session</source>
        <translation>das Desktop-Portal legte keine Sitzung für die Bildschirmübertragung an</translation>
    </message>
    <message>
        <source>the desktop portal shared no screen</source>
        <translation>das Desktop-Portal teilte keinen Bildschirm</translation>
    </message>
    <message>
        <source>the desktop portal gave no PipeWire connection</source>
        <translation>das Desktop-Portal gab keine PipeWire-Verbindung</translation>
    </message>
    <message>
        <source>PipeWire did not take the screen cast stream</source>
        <translation>PipeWire nahm die Bildschirmübertragung nicht an</translation>
    </message>
</context>
<context>
    <name>pm::ProgramCapture</name>
    <message>
        <source>This Wayland desktop runs the game without Xwayland: snipers cannot choose their place or stay above other windows, and the door shows a plain grey picture instead of the desktop beneath. Install Xwayland for the whole game.</source>
        <translation>Dieser Wayland-Desktop führt das Spiel ohne Xwayland aus: Sniper können ihren Platz nicht wählen und nicht über anderen Fenstern bleiben, und die Tür zeigt ein schlichtes graues Bild statt des Bildschirms darunter. Installiere Xwayland für das ganze Spiel.</translation>
    </message>
    <message>
        <source>The door shows a plain grey picture instead of the desktop beneath: %1. The game asks again at its next start.</source>
        <translation>Die Tür zeigt ein schlichtes graues Bild statt des Bildschirms darunter: %1. Das Spiel fragt beim nächsten Start erneut.</translation>
    </message>
</context>
<context>
    <name>pm::ReactionChart</name>
    <message>
        <source>hit</source>
        <translation>Treffer</translation>
    </message>
    <message>
        <source>missed</source>
        <translation>daneben</translation>
    </message>
    <message>
        <source>shot first</source>
        <translation>zuerst geschossen</translation>
    </message>
</context>
<context>
    <name>pm::ShellContext</name>
    <message>
        <source>%1 - How to play</source>
        <translation>%1 – Spielregeln</translation>
    </message>
    <message>
        <source>Rules</source>
        <translation>Regeln</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
</context>
<context>
    <name>pm::StatisticsWindow</name>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>%1 - Statistics</source>
        <translation>%1 – Statistik</translation>
    </message>
    <message>
        <source>Reaction times</source>
        <translation>Reaktionszeiten</translation>
    </message>
    <message>
        <source>No reactions yet: they appear here as you play.</source>
        <translation>Noch keine Reaktionen: Sie erscheinen hier, sobald du spielst.</translation>
    </message>
    <message>
        <source>Reaction figures</source>
        <translation>Reaktionswerte</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Reset…</source>
        <translation>Zurücksetzen…</translation>
    </message>
    <message>
        <source>Last: none yet</source>
        <translation>Zuletzt: noch nichts</translation>
    </message>
    <message>
        <source>Last: hit after %1</source>
        <translation>Zuletzt: Treffer nach %1</translation>
    </message>
    <message>
        <source>Last: missed after %1</source>
        <translation>Zuletzt: daneben nach %1</translation>
    </message>
    <message>
        <source>Last: missed, pressed too soon</source>
        <translation>Zuletzt: daneben, zu früh geklickt</translation>
    </message>
    <message>
        <source>Last: the sniper shot first</source>
        <translation>Zuletzt: der Sniper schoss zuerst</translation>
    </message>
    <message>
        <source>Best hit: %1</source>
        <translation>Bester Treffer: %1</translation>
    </message>
    <message>
        <source>Best hit: none yet</source>
        <translation>Bester Treffer: noch keiner</translation>
    </message>
    <message>
        <source>Median of the last hit: %1</source>
        <translation>Median des letzten Treffers: %1</translation>
    </message>
    <message>
        <source>Median of the last %1 hits: %2</source>
        <translation>Median der letzten %1 Treffer: %2</translation>
    </message>
    <message>
        <source>Half of them within %1–%2</source>
        <translation>Die Hälfte davon in %1–%2</translation>
    </message>
    <message>
        <source>Median of the last hits: none yet</source>
        <translation>Median der letzten Treffer: noch keiner</translation>
    </message>
    <message>
        <source>Hit rate: %1 % of %2</source>
        <translation>Trefferquote: %1 % von %2</translation>
    </message>
    <message>
        <source>Matches won: %1 of %2</source>
        <translation>Partien gewonnen: %1 von %2</translation>
    </message>
    <message>
        <source>%1 reactions: %2 hits, %3 missed, %4 shot first</source>
        <translation>%1 Reaktionen: %2 Treffer, %3 daneben, %4 zuerst geschossen</translation>
    </message>
    <message>
        <source>Forget every reaction time and match counted so far?</source>
        <translation>Alle bisher gezählten Reaktionszeiten und Partien vergessen?</translation>
    </message>
</context>
<context>
    <name>pm::help</name>
    <message>
        <source>Without warning a sniper pops up in a small window somewhere on your screen, above every other window. At first the window shows only the patch of desktop beneath it; then that picture slides open like a door and the sniper takes aim.

You have one click. Hit the sniper&apos;s body before it fires (1.0 to 1.6 seconds after it appeared, by difficulty) and you survive; miss, or be too slow, and the sniper fires. Four seconds after it came, the door closes and the window is gone.

</source>
        <translation>Ohne Vorwarnung taucht ein Sniper in einem kleinen Fenster irgendwo auf deinem Bildschirm auf, über allen anderen Fenstern. Zuerst zeigt das Fenster nur das Stück Bildschirm darunter; dann gleitet dieses Bild wie eine Tür auf, und der Sniper legt an.

Du hast einen Klick. Triff den Körper des Snipers, bevor er schießt (1,0 bis 1,6 Sekunden nach seinem Erscheinen, je nach Stufe), und du überlebst; daneben oder zu langsam, und der Sniper schießt. Vier Sekunden nach seinem Kommen schließt sich die Tür, und das Fenster ist fort.

</translation>
    </message>
    <message>
        <source>Every panel has the same title strip. Drag the panel by its caption. The first button minimizes the panel (on the match panel this pauses the match until you restore it), the second folds the panel to its title strip without pausing (also a double click on the caption), the third leaves. Right-click the caption, or press the menu key, for this menu: statistics of your reaction times, these rules, the sound switch%1 and About.

Keys: Tab and Shift+Tab walk a panel&apos;s controls, Space or Return presses the one with the focus, Left and Right step a setting on its arrow. The menu key or Shift+F10 opens the menu, P or Pause is the first title button, S the slim mode, Ctrl+Q leaves, F1 shows these rules and Ctrl+H the statistics.%2</source>
        <translation>Jede Tafel hat dieselbe Titelleiste. Zieh die Tafel an ihrer Beschriftung. Der erste Knopf minimiert die Tafel (auf der Spieltafel hält das die Partie an, bis du sie wiederherstellst), der zweite klappt sie ohne Pause auf ihre Titelleiste zusammen (auch ein Doppelklick auf die Beschriftung), der dritte verlässt sie. Rechtsklick auf die Beschriftung oder die Menütaste öffnet dieses Menü: Statistik deiner Reaktionszeiten, diese Regeln, den Tonschalter%1 und Über.

Tasten: Tab und Umschalt+Tab gehen durch die Bedienelemente einer Tafel, Leertaste oder Eingabe drückt das mit dem Fokus, Links und Rechts stellen eine Einstellung an ihrem Pfeil. Die Menütaste oder Umschalt+F10 öffnet das Menü, P oder Pause ist der erste Titelknopf, S der schmale Modus, Strg+Q verlässt, F1 zeigt diese Regeln und Strg+H die Statistik.%2</translation>
    </message>
    <message>
        <source>Pelterbox is you against the computer. A hit on the sniper is a point for you; a shot is a point for the computer.

On the preferences panel choose how often snipers come (Interval), the difficulty (how soon the sniper fires), a time limit and a score limit, then press &quot;Start game&quot;. The arrows step each setting; with the keyboard, Tab to an arrow and use the Left and Right keys.

The match panel keeps the score of &quot;You&quot; and &quot;Computer&quot; and stays on top while you work. The match ends when a side reaches the score limit, or when the time is up; the winner is shown in bold.

</source>
        <translation>Pelterbox ist du gegen den Computer. Ein Treffer auf den Sniper ist ein Punkt für dich, ein Schuss ein Punkt für den Computer.

Wähle auf der Einstellungstafel, wie oft Sniper kommen (Abstand), die Stufe (wie bald der Sniper schießt), ein Zeitlimit und ein Punktlimit, dann drücke „Spiel starten“. Die Pfeile stellen jede Einstellung; mit der Tastatur geh mit Tab auf einen Pfeil und nimm die Tasten Links und Rechts.

Die Spieltafel zählt die Punkte von „Du“ und „Computer“ und bleibt obenauf, während du arbeitest. Die Partie endet, wenn eine Seite das Punktlimit erreicht oder die Zeit um ist; der Sieger wird fett gezeigt.

</translation>
    </message>
    <message>
        <source>Peltermesh lets up to six players on a local network or the Internet send snipers to each other&apos;s desktops. One player starts a game and chooses the interval, the difficulty, the time limit and the score limit in the lobby; the others join it from the list of games found.

In the match every player is listed with a cross-hair button, the score and the name. The green bar is your energy: when it is full the buttons light up; a press sends your sniper to that player&apos;s desktop, empties the bar, and a small window shows you your own sniper at work.

A kill is worth 10 points to the attacker and costs the victim 10; a hit on the sniper is worth 1 to the victim and costs the attacker 1. Pausing (the first title button) costs the whole bar and greys your row on the others&apos; panels; nobody can attack you meanwhile. Double-click another player&apos;s name to whisper to that player alone. The match ends everywhere when someone reaches the score limit or the time limit; the best are shown in bold.

Internet play: while you host, Peltermesh asks your home router to forward TCP port 29760 to your machine (by NAT-PMP or UPnP), and the lobby shows the address the others type into the server dialog. If the router does not do it, forward that port by hand, and let it through your firewall. &quot;Open router port&quot; in this menu keeps the router out of it. Leave the address empty to search the local network (UDP port 29760).

</source>
        <translation>Mit Peltermesh schicken sich bis zu sechs Spieler im lokalen Netz oder im Internet Sniper auf den Bildschirm. Ein Spieler eröffnet ein Spiel und wählt in der Lobby Abstand, Stufe, Zeitlimit und Punktlimit; die anderen treten ihm aus der Liste der gefundenen Spiele bei.

In der Partie steht jeder Spieler mit einem Fadenkreuz-Knopf, den Punkten und dem Namen in der Liste. Der grüne Balken ist deine Energie: Ist er voll, leuchten die Knöpfe auf; ein Druck schickt deinen Sniper auf den Bildschirm dieses Spielers, leert den Balken, und ein kleines Fenster zeigt dir deinen Sniper bei der Arbeit.

Ein Abschuss bringt dem Angreifer 10 Punkte und kostet das Opfer 10; ein Treffer auf den Sniper bringt dem Opfer 1 und kostet den Angreifer 1. Eine Pause (der erste Titelknopf) kostet den ganzen Balken und graut deine Zeile auf den Tafeln der anderen aus; solange kann dich niemand angreifen. Doppelklicke den Namen eines anderen Spielers, um nur ihm zuzuflüstern. Die Partie endet überall, wenn jemand das Punktlimit oder das Zeitlimit erreicht; die Besten werden fett gezeigt.

Im Internet: Während du ein Spiel leitest, bittet Peltermesh deinen Router, TCP-Port 29760 an deinen Rechner weiterzuleiten (über NAT-PMP oder UPnP), und die Lobby zeigt die Adresse, die die anderen im Server-Dialog eingeben. Tut der Router es nicht, leite den Port von Hand weiter und lass ihn durch deine Firewall. „Router-Port öffnen“ in diesem Menü lässt den Router aus dem Spiel. Lass die Adresse leer, um das lokale Netz zu durchsuchen (UDP-Port 29760).

</translation>
    </message>
    <message>
        <source>A networked reflex game: up to six players send snipers to each other&apos;s desktops.</source>
        <translation>Ein Reaktionsspiel im Netz: bis zu sechs Spieler schicken einander Sniper auf den Bildschirm.</translation>
    </message>
    <message>
        <source>A reflex game: snipers pop up on your desktop, and you have one click before they fire.</source>
        <translation>Ein Reaktionsspiel: Sniper tauchen auf deinem Bildschirm auf, und du hast einen Klick, bevor sie schießen.</translation>
    </message>
    <message>
        <source>, the router switch (&quot;Open router port&quot;)</source>
        <translation>, der Router-Schalter („Router-Port öffnen“)</translation>
    </message>
    <message>
        <source> In the match, 1 to 5 attack the other players in the list&apos;s order (Alt+1 to Alt+5 from the chat input); Return on a name whispers.</source>
        <translation> In der Partie greifen 1 bis 5 die anderen Spieler in der Reihenfolge der Liste an (Alt+1 bis Alt+5 aus der Chat-Eingabe); Eingabe auf einem Namen flüstert.</translation>
    </message>
    <message>
        <source>Free software under the GNU General Public License, version 3 or later (GPL-3.0-or-later), the artwork and sounds too. It comes with no warranty.</source>
        <translation>Freie Software unter der GNU General Public License, Version 3 oder später (GPL-3.0-or-later), auch Bilder und Klänge. Ohne jede Gewährleistung.</translation>
    </message>
</context>
<context>
    <name>pm::match</name>
    <message>
        <source>Score limit: %1</source>
        <translation>Punktlimit: %1</translation>
    </message>
    <message>
        <source>No score limit</source>
        <translation>Kein Punktlimit</translation>
    </message>
    <message>
        <source>Interval: Never?</source>
        <translation>Abstand: Nie?</translation>
    </message>
    <message>
        <source>Interval: Rarely</source>
        <translation>Abstand: Kaum</translation>
    </message>
    <message>
        <source>Interval: Seldom</source>
        <translation>Abstand: Selten</translation>
    </message>
    <message>
        <source>Interval: Medium</source>
        <translation>Abstand: Mittel</translation>
    </message>
    <message>
        <source>Interval: Common</source>
        <translation>Abstand: Häufig</translation>
    </message>
    <message>
        <source>Interval: Often</source>
        <translation>Abstand: Oft</translation>
    </message>
    <message>
        <source>Interval: Always?</source>
        <translation>Abstand: Immer?</translation>
    </message>
    <message>
        <source>Difficulty: Easy</source>
        <translation>Stufe: Leicht</translation>
    </message>
    <message>
        <source>Difficulty: Cool</source>
        <translation>Stufe: Locker</translation>
    </message>
    <message>
        <source>Difficulty: Medium</source>
        <translation>Stufe: Mittel</translation>
    </message>
    <message>
        <source>Difficulty: Tough</source>
        <translation>Stufe: Zäh</translation>
    </message>
    <message>
        <source>Difficulty: Hard</source>
        <translation>Stufe: Schwer</translation>
    </message>
    <message>
        <source>No time limit</source>
        <translation>Kein Zeitlimit</translation>
    </message>
    <message>
        <source>Time limit: 15 min</source>
        <translation>Zeitlimit: 15 Min.</translation>
    </message>
    <message>
        <source>Time limit: 30 min</source>
        <translation>Zeitlimit: 30 Min.</translation>
    </message>
    <message>
        <source>Time limit: 45 min</source>
        <translation>Zeitlimit: 45 Min.</translation>
    </message>
    <message>
        <source>Time limit: 1 hour</source>
        <translation>Zeitlimit: 1 Stunde</translation>
    </message>
    <message>
        <source>Time limit: 2 hours</source>
        <translation>Zeitlimit: 2 Std.</translation>
    </message>
    <message>
        <source>Time limit: 3 hours</source>
        <translation>Zeitlimit: 3 Std.</translation>
    </message>
    <message>
        <source>Time limit: 4 hours</source>
        <translation>Zeitlimit: 4 Std.</translation>
    </message>
    <message>
        <source>Time limit: 6 hours</source>
        <translation>Zeitlimit: 6 Std.</translation>
    </message>
    <message>
        <source>Time limit: 8 hours</source>
        <translation>Zeitlimit: 8 Std.</translation>
    </message>
</context>
<context>
    <name>pm::net::Chat</name>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 whispers: %2</source>
        <translation>%1 flüstert: %2</translation>
    </message>
    <message>
        <source>%1 kicks %2</source>
        <translation>%1 wirft %2 aus dem Spiel</translation>
    </message>
</context>
<context>
    <name>pm::net::NetContext</name>
    <message>
        <source>An error occured. Please try again.</source>
        <translation>Ein Fehler ist aufgetreten. Bitte versuche es noch einmal.</translation>
    </message>
    <message>
        <source>You kicked %1</source>
        <translation>Du hast %1 aus dem Spiel geworfen</translation>
    </message>
    <message>
        <source>You were disconnected from the host.</source>
        <translation>Die Verbindung zum Host wurde getrennt.</translation>
    </message>
    <message>
        <source>%1 joined the game.</source>
        <translation>%1 ist dem Spiel beigetreten.</translation>
    </message>
    <message>
        <source>%1 has resigned.</source>
        <translation>%1 hat das Spiel verlassen.</translation>
    </message>
    <message>
        <source>You are now the host.</source>
        <translation>Du bist jetzt der Host.</translation>
    </message>
    <message>
        <source>The host left, and none of the players who stayed could reach all the others, so nobody could take over. The game is over.</source>
        <translation>Der Host ist gegangen, und keiner der verbliebenen Spieler konnte alle anderen erreichen, also konnte niemand übernehmen. Das Spiel ist vorbei.</translation>
    </message>
</context>
<context>
    <name>pm::net::NetMatch</name>
    <message>
        <source>The game has started.</source>
        <translation>Das Spiel hat begonnen.</translation>
    </message>
    <message>
        <source>You reached the score limit!</source>
        <translation>Du hast das Punktlimit erreicht!</translation>
    </message>
    <message>
        <source>%1 reached the scorelimit.</source>
        <translation>%1 hat das Punktlimit erreicht.</translation>
    </message>
    <message>
        <source>The time limit has been reached.</source>
        <translation>Das Zeitlimit ist erreicht.</translation>
    </message>
    <message>
        <source>5 minutes left of the game.</source>
        <translation>Noch 5 Minuten Spielzeit.</translation>
    </message>
    <message>
        <source>You attack %1</source>
        <translation>Du greifst %1 an</translation>
    </message>
    <message>
        <source>%1 returned.</source>
        <translation>%1 ist zurück.</translation>
    </message>
    <message>
        <source>%1 paused.</source>
        <translation>%1 macht Pause.</translation>
    </message>
    <message>
        <source>%1 is allready under attack. The attack was cancelled.</source>
        <translation>%1 wird schon angegriffen. Der Angriff wurde abgebrochen.</translation>
    </message>
    <message>
        <source>%1 has paused. The attack was cancelled.</source>
        <translation>%1 macht Pause. Der Angriff wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The game is over. The attack was cancelled.</source>
        <translation>Das Spiel ist vorbei. Der Angriff wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Your attack came too soon. The attack was cancelled.</source>
        <translation>Dein Angriff kam zu früh. Der Angriff wurde abgebrochen.</translation>
    </message>
    <message>
        <source>%1 attacked too soon. The attack was cancelled.</source>
        <translation>%1 hat zu früh angegriffen. Der Angriff wurde abgebrochen.</translation>
    </message>
    <message>
        <source>%1 attacks %2</source>
        <translation>%1 greift %2 an</translation>
    </message>
    <message>
        <source>You killed %1.</source>
        <translation>Du hast %1 erwischt.</translation>
    </message>
    <message>
        <source>You failed to kill %1.</source>
        <translation>Du hast %1 verfehlt.</translation>
    </message>
    <message>
        <source>%1 killed you.</source>
        <translation>%1 hat dich erwischt.</translation>
    </message>
    <message>
        <source>%1 failed to kill you.</source>
        <translation>%1 hat dich verfehlt.</translation>
    </message>
    <message>
        <source>%1 killed %2.</source>
        <translation>%1 hat %2 erwischt.</translation>
    </message>
    <message>
        <source>%1 couldn&apos;t kill %2.</source>
        <translation>%1 hat %2 verfehlt.</translation>
    </message>
</context>
<context>
    <name>pm::netui::Chat</name>
    <message>
        <source>Chat</source>
        <translation>Chat</translation>
    </message>
    <message>
        <source>Chat message</source>
        <translation>Chat-Nachricht</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>You</source>
        <translation>Du</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>pm::netui::DlgServer</name>
    <message>
        <source>Peltermesh - Specify a server</source>
        <translation>Peltermesh – Server angeben</translation>
    </message>
    <message>
        <source>Please enter the Internet address for the server you wish to connect to. If you wish to search the local network for available games, just leave the field blank.</source>
        <translation>Gib die Internet-Adresse des Servers ein, mit dem du dich verbinden willst. Willst du im lokalen Netz nach Spielen suchen, lass das Feld einfach leer.</translation>
    </message>
    <message>
        <source>Server address</source>
        <translation>Server-Adresse</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Failed to initialize DirectPlay.</source>
        <translation>DirectPlay konnte nicht initialisiert werden.</translation>
    </message>
    <message>
        <source>Make sure you have DirectX 7 or later installed on your system.</source>
        <translation>Stell sicher, dass DirectX 7 oder neuer auf deinem System installiert ist.</translation>
    </message>
    <message>
        <source>Please enter a host name or an address, with a colon and a port from 1 to 65535 after it if the game is not on the usual port (an IPv6 address then in brackets: [2001:db8::1]:29761).</source>
        <translation>Gib einen Rechnernamen oder eine Adresse ein, dahinter einen Doppelpunkt und einen Port von 1 bis 65535, wenn das Spiel nicht am üblichen Port läuft (eine IPv6-Adresse dann in eckigen Klammern: [2001:db8::1]:29761).</translation>
    </message>
</context>
<context>
    <name>pm::netui::FrmConnect</name>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Available games:</source>
        <translation>Verfügbare Spiele:</translation>
    </message>
    <message>
        <source>Available games</source>
        <translation>Verfügbare Spiele</translation>
    </message>
    <message>
        <source>Join game</source>
        <translation>Beitreten</translation>
    </message>
    <message>
        <source>Start new</source>
        <translation>Neues Spiel</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Neu suchen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>No game found on the local network.</source>
        <translation>Kein Spiel im lokalen Netz gefunden.</translation>
    </message>
    <message>
        <source>No game found at %1: something answers on port %2, but no game there takes players now.</source>
        <translation>Kein Spiel bei %1 gefunden: An Port %2 antwortet etwas, aber kein Spiel dort nimmt gerade Spieler auf.</translation>
    </message>
    <message>
        <source>No game found at %1: the machine answers, but nothing listens on port %2.</source>
        <translation>Kein Spiel bei %1 gefunden: Der Rechner antwortet, aber an Port %2 lauscht nichts.</translation>
    </message>
    <message>
        <source>No game found at %1: nothing answered there.</source>
        <translation>Kein Spiel bei %1 gefunden: Dort hat nichts geantwortet.</translation>
    </message>
    <message>
        <source>No game found at %1: no machine has that name.</source>
        <translation>Kein Spiel bei %1 gefunden: Kein Rechner hat diesen Namen.</translation>
    </message>
    <message>
        <source>No game found at %1.</source>
        <translation>Kein Spiel bei %1 gefunden.</translation>
    </message>
    <message>
        <source>Created a new game.</source>
        <translation>Neues Spiel eröffnet.</translation>
    </message>
    <message>
        <source>Failed to create game.</source>
        <translation>Das Spiel konnte nicht eröffnet werden.</translation>
    </message>
    <message>
        <source>Failed to create player.</source>
        <translation>Der Spieler konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Connected to %1</source>
        <translation>Verbunden mit %1</translation>
    </message>
    <message>
        <source>Failed to join game.</source>
        <translation>Der Beitritt zum Spiel ist fehlgeschlagen.</translation>
    </message>
</context>
<context>
    <name>pm::netui::FrmGame</name>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Key %1</source>
        <translation>Taste %1</translation>
    </message>
    <message>
        <source>Peltermesh - Paused</source>
        <translation>Peltermesh – Pause</translation>
    </message>
    <message>
        <source>Attack %1</source>
        <translation>%1 angreifen</translation>
    </message>
    <message>
        <source>Attack</source>
        <translation>Angreifen</translation>
    </message>
    <message>
        <source>Double-click to send a private message to %1</source>
        <translation>Doppelklick, um %1 eine private Nachricht zu schicken</translation>
    </message>
</context>
<context>
    <name>pm::netui::FrmMain</name>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Your name:</source>
        <translation>Dein Name:</translation>
    </message>
    <message>
        <source>Your name</source>
        <translation>Dein Name</translation>
    </message>
    <message>
        <source>Your avatar</source>
        <translation>Dein Avatar</translation>
    </message>
    <message>
        <source>Previous avatar</source>
        <translation>Voriger Avatar</translation>
    </message>
    <message>
        <source>Next avatar</source>
        <translation>Nächster Avatar</translation>
    </message>
    <message>
        <source>Player IP</source>
        <translation>Spieler-IP</translation>
    </message>
    <message>
        <source>This is your IP-Address</source>
        <translation>Das ist deine IP-Adresse</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Also: %1</source>
        <translation>Außerdem: %1</translation>
    </message>
</context>
<context>
    <name>pm::netui::FrmPrivateMessage</name>
    <message>
        <source>Private message</source>
        <translation>Private Nachricht</translation>
    </message>
    <message>
        <source>Enter your private message:</source>
        <translation>Gib deine private Nachricht ein:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>pm::netui::FrmServer</name>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Interval</source>
        <translation>Abstand</translation>
    </message>
    <message>
        <source>Difficulty</source>
        <translation>Stufe</translation>
    </message>
    <message>
        <source>Time limit</source>
        <translation>Zeitlimit</translation>
    </message>
    <message>
        <source>Score limit</source>
        <translation>Punktlimit</translation>
    </message>
    <message>
        <source>Players</source>
        <translation>Spieler</translation>
    </message>
    <message>
        <source>Start game</source>
        <translation>Spiel starten</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Double click on a player to kick him or her from the game.</source>
        <translation>Ein Doppelklick auf einen Spieler wirft ihn oder sie aus dem Spiel.</translation>
    </message>
    <message>
        <source>Are you sure you want to kick %1?</source>
        <translation>Willst du %1 wirklich aus dem Spiel werfen?</translation>
    </message>
</context>
<context>
    <name>pm::netui::MeshContext</name>
    <message>
        <source>Open router port</source>
        <translation>Router-Port öffnen</translation>
    </message>
</context>
<context>
    <name>pm::netui::NetSniper</name>
    <message>
        <source>%1 killed you.</source>
        <translation>%1 hat dich erwischt.</translation>
    </message>
    <message>
        <source>%1 failed to kill you.</source>
        <translation>%1 hat dich verfehlt.</translation>
    </message>
</context>
<context>
    <name>pm::netui::PlayerPaths</name>
    <message>
        <source>Linked directly</source>
        <translation>Direkt verbunden</translation>
    </message>
    <message>
        <source>Through the host</source>
        <translation>Über den Host</translation>
    </message>
    <message>
        <source>Linked directly, through both routers</source>
        <translation>Direkt verbunden, durch beide Router</translation>
    </message>
</context>
<context>
    <name>pm::netui::RouterLine</name>
    <message>
        <source>Players on the Internet can join you at %1.</source>
        <translation>Spieler im Internet können dir unter %1 beitreten.</translation>
    </message>
    <message>
        <source>Players on the Internet can join you at %1 again.</source>
        <translation>Spieler im Internet können dir wieder unter %1 beitreten.</translation>
    </message>
    <message>
        <source>You are behind your provider&apos;s NAT: players on the Internet cannot join you here, only a game hosted by a player they can reach.</source>
        <translation>Du bist hinter dem NAT deines Providers: Spieler im Internet können dir hier nicht beitreten, nur einem Spiel, das ein für sie erreichbarer Spieler eröffnet.</translation>
    </message>
    <message>
        <source>You are behind your provider&apos;s NAT: players on the Internet can join you only over IPv6, at %1.</source>
        <translation>Du bist hinter dem NAT deines Providers: Spieler im Internet können dir nur über IPv6 beitreten, unter %1.</translation>
    </message>
    <message>
        <source>Your router is behind another NAT: players on the Internet can join you only if both forward port %1 to you.</source>
        <translation>Dein Router steht hinter einem weiteren NAT: Spieler im Internet können dir nur beitreten, wenn beide Port %1 an dich weiterleiten.</translation>
    </message>
    <message>
        <source>Your router did not open port %1: players on the Internet need it forwarded.</source>
        <translation>Dein Router hat Port %1 nicht geöffnet: Spieler im Internet brauchen ihn weitergeleitet, um dir beizutreten.</translation>
    </message>
    <message>
        <source>Over IPv6, players on the Internet can join you at %1.</source>
        <translation>Über IPv6 können Spieler im Internet dir unter %1 beitreten.</translation>
    </message>
    <message>
        <source>Your router no longer forwards port %1: players on the Internet cannot join you until it does again.</source>
        <translation>Dein Router leitet Port %1 nicht mehr weiter: Spieler im Internet können dir erst wieder beitreten, wenn er es wieder tut.</translation>
    </message>
    <message>
        <source>Checked: a player on the Internet joined you at %1.</source>
        <translation>Geprüft: Ein Spieler im Internet ist dir unter %1 beigetreten.</translation>
    </message>
</context>
<context>
    <name>pm::solo::FrmGame</name>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>You</source>
        <translation>Du</translation>
    </message>
    <message>
        <source>Computer</source>
        <translation>Computer</translation>
    </message>
    <message>
        <source>Pelterbox - Paused</source>
        <translation>Pelterbox – Pause</translation>
    </message>
</context>
<context>
    <name>pm::solo::FrmMain</name>
    <message>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Set your preferences</source>
        <translation>Deine Einstellungen</translation>
    </message>
    <message>
        <source>Interval</source>
        <translation>Abstand</translation>
    </message>
    <message>
        <source>Difficulty</source>
        <translation>Stufe</translation>
    </message>
    <message>
        <source>Time limit</source>
        <translation>Zeitlimit</translation>
    </message>
    <message>
        <source>Score limit</source>
        <translation>Punktlimit</translation>
    </message>
    <message>
        <source>Start game</source>
        <translation>Spiel starten</translation>
    </message>
</context>
<context>
    <name>pm::solo::SoloMatch</name>
    <message>
        <source>You reached the score limit.</source>
        <translation>Du hast das Punktlimit erreicht.</translation>
    </message>
    <message>
        <source>The computer reached the score limit.</source>
        <translation>Der Computer hat das Punktlimit erreicht.</translation>
    </message>
    <message>
        <source>The time limit has been reached.</source>
        <translation>Das Zeitlimit ist erreicht.</translation>
    </message>
</context>
</TS>
