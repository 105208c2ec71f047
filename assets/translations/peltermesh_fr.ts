<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>pm::DlgExit</name>
    <message>
        <source>Do you want to quit the game completely, or start a new game?</source>
        <translation>Voulez-vous quitter le jeu ou commencer une nouvelle partie ?</translation>
    </message>
    <message>
        <source>New Game</source>
        <translation>Nouvelle</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>A new game could not be started.</source>
        <translation>Impossible de lancer une nouvelle partie.</translation>
    </message>
</context>
<context>
    <name>pm::DlgMinimize</name>
    <message>
        <source>%1 - Information</source>
        <translation>%1 – Information</translation>
    </message>
    <message>
        <source>By minimizing %1 you are pausing the game. If you don&apos;t want that, try the &quot;Slim mode&quot;-button instead.</source>
        <translation>Réduire %1 met la partie en pause. Si vous ne le voulez pas, essayez plutôt le bouton « Mode mince ».</translation>
    </message>
    <message>
        <source>Don&apos;t show this message again.</source>
        <translation>Ne plus afficher ce message.</translation>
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
        <translation>Mode mince</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Statistics…</source>
        <translation>Statistiques…</translation>
    </message>
    <message>
        <source>How to play…</source>
        <translation>Règles du jeu…</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Son</translation>
    </message>
    <message>
        <source>About…</source>
        <translation>À propos…</translation>
    </message>
    <message>
        <source>%1 down</source>
        <translation>%1 : moins</translation>
    </message>
    <message>
        <source>%1 up</source>
        <translation>%1 : plus</translation>
    </message>
</context>
<context>
    <name>pm::PortalScreenCast</name>
    <message>
        <source>the screen cast stream stopped (%1)</source>
        <translation>le flux de partage d’écran s’est arrêté (%1)</translation>
    </message>
    <message>
        <source>sharing the screen was not allowed</source>
        <translation>le partage de l’écran n’a pas été autorisé</translation>
    </message>
    <message>
        <source>there is no desktop session bus</source>
        <translation>il n’y a pas de bus de session du bureau</translation>
    </message>
    <message>
        <source>the desktop portal does not answer (%1)</source>
        <translation>le portail du bureau ne répond pas (%1)</translation>
    </message>
    <message>
        <source>the desktop portal cannot share a screen</source>
        <translation>le portail du bureau ne sait pas partager un écran</translation>
    </message>
    <message>
        <source>the desktop portal refused the screen cast (%1)</source>
        <translation>le portail du bureau a refusé le partage d’écran (%1)</translation>
    </message>
    <message>
        <source>the desktop portal could not share the screen</source>
        <translation>le portail du bureau n’a pas pu partager l’écran</translation>
    </message>
    <message>
        <source>the desktop ended the screen cast</source>
        <translation>le bureau a mis fin au partage d’écran</translation>
    </message>
    <message>
        <source>the desktop portal made no screen cast session</source>
        <translation>le portail du bureau n’a créé aucune session de partage d’écran</translation>
    </message>
    <message>
        <source>the desktop portal shared no screen</source>
        <translation>le portail du bureau n’a partagé aucun écran</translation>
    </message>
    <message>
        <source>the desktop portal gave no PipeWire connection</source>
        <translation>le portail du bureau n’a fourni aucune connexion PipeWire</translation>
    </message>
    <message>
        <source>PipeWire did not take the screen cast stream</source>
        <translation>PipeWire n’a pas accepté le flux de partage d’écran</translation>
    </message>
</context>
<context>
    <name>pm::ProgramCapture</name>
    <message>
        <source>This Wayland desktop runs the game without Xwayland: snipers cannot choose their place or stay above other windows, and the door shows a plain grey picture instead of the desktop beneath. Install Xwayland for the whole game.</source>
        <translation>Ce bureau Wayland fait tourner le jeu sans Xwayland : les snipers ne peuvent ni choisir leur place ni rester au-dessus des autres fenêtres, et la porte montre une simple image grise au lieu du bureau qu’elle couvre. Installez Xwayland pour avoir le jeu entier.</translation>
    </message>
    <message>
        <source>The door shows a plain grey picture instead of the desktop beneath: %1. The game asks again at its next start.</source>
        <translation>La porte montre une simple image grise au lieu du bureau qu’elle couvre : %1. Le jeu redemandera à son prochain démarrage.</translation>
    </message>
</context>
<context>
    <name>pm::ReactionChart</name>
    <message>
        <source>hit</source>
        <translation>touché</translation>
    </message>
    <message>
        <source>missed</source>
        <translation>raté</translation>
    </message>
    <message>
        <source>shot first</source>
        <translation>a tiré d’abord</translation>
    </message>
</context>
<context>
    <name>pm::ShellContext</name>
    <message>
        <source>%1 - How to play</source>
        <translation>%1 – Règles du jeu</translation>
    </message>
    <message>
        <source>Rules</source>
        <translation>Règles</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>À propos de %1</translation>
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
        <translation>%1 – Statistiques</translation>
    </message>
    <message>
        <source>Reaction times</source>
        <translation>Temps de réaction</translation>
    </message>
    <message>
        <source>No reactions yet: they appear here as you play.</source>
        <translation>Pas encore de réactions : elles s’affichent ici au fil du jeu.</translation>
    </message>
    <message>
        <source>Reaction figures</source>
        <translation>Chiffres des réactions</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Reset…</source>
        <translation>Effacer…</translation>
    </message>
    <message>
        <source>Last: none yet</source>
        <translation>Dernier : aucun</translation>
    </message>
    <message>
        <source>Last: hit after %1</source>
        <translation>Dernier : touché après %1</translation>
    </message>
    <message>
        <source>Last: missed after %1</source>
        <translation>Dernier : raté après %1</translation>
    </message>
    <message>
        <source>Last: missed, pressed too soon</source>
        <translation>Dernier : raté, clic trop tôt</translation>
    </message>
    <message>
        <source>Last: the sniper shot first</source>
        <translation>Dernier : le sniper a tiré d’abord</translation>
    </message>
    <message>
        <source>Best hit: %1</source>
        <translation>Meilleur tir : %1</translation>
    </message>
    <message>
        <source>Best hit: none yet</source>
        <translation>Meilleur tir : aucun</translation>
    </message>
    <message>
        <source>Median of the last hit: %1</source>
        <translation>Médiane du dernier tir : %1</translation>
    </message>
    <message>
        <source>Median of the last %1 hits: %2</source>
        <translation>Médiane des %1 derniers tirs : %2</translation>
    </message>
    <message>
        <source>Half of them within %1–%2</source>
        <translation>La moitié entre %1 et %2</translation>
    </message>
    <message>
        <source>Median of the last hits: none yet</source>
        <translation>Médiane des derniers tirs : aucune</translation>
    </message>
    <message>
        <source>Hit rate: %1 % of %2</source>
        <translation>Réussite : %1 % sur %2</translation>
    </message>
    <message>
        <source>Matches won: %1 of %2</source>
        <translation>Parties gagnées : %1 sur %2</translation>
    </message>
    <message>
        <source>%1 reactions: %2 hits, %3 missed, %4 shot first</source>
        <translation>%1 réactions : %2 touchés, %3 ratés, %4 où le sniper a tiré d’abord</translation>
    </message>
    <message>
        <source>Forget every reaction time and match counted so far?</source>
        <translation>Oublier tous les temps de réaction et toutes les parties comptés jusqu’ici ?</translation>
    </message>
</context>
<context>
    <name>pm::help</name>
    <message>
        <source>Without warning a sniper pops up in a small window somewhere on your screen, above every other window. At first the window shows only the patch of desktop beneath it; then that picture slides open like a door and the sniper takes aim.

You have one click. Hit the sniper&apos;s body before it fires (1.0 to 1.6 seconds after it appeared, by difficulty) and you survive; miss, or be too slow, and the sniper fires. Four seconds after it came, the door closes and the window is gone.

</source>
        <translation>Sans prévenir, un sniper surgit dans une petite fenêtre quelque part sur votre écran, au-dessus de toutes les autres. D’abord la fenêtre ne montre que le morceau de bureau qu’elle couvre ; puis cette image s’ouvre comme une porte, et le sniper vise.

Vous avez un clic. Touchez le corps du sniper avant qu’il ne tire (1,0 à 1,6 seconde après son apparition, selon le niveau) et vous survivez ; ratez-le, ou soyez trop lent, et il tire. Quatre secondes après son arrivée, la porte se referme et la fenêtre disparaît.

</translation>
    </message>
    <message>
        <source>Every panel has the same title strip. Drag the panel by its caption. The first button minimizes the panel (on the match panel this pauses the match until you restore it), the second folds the panel to its title strip without pausing (also a double click on the caption), the third leaves. Right-click the caption, or press the menu key, for this menu: statistics of your reaction times, these rules, the sound switch%1 and About.

Keys: Tab and Shift+Tab walk a panel&apos;s controls, Space or Return presses the one with the focus, Left and Right step a setting on its arrow. The menu key or Shift+F10 opens the menu, P or Pause is the first title button, S the slim mode, Ctrl+Q leaves, F1 shows these rules and Ctrl+H the statistics.%2</source>
        <translation>Chaque panneau a la même barre de titre. Déplacez le panneau par son titre. Le premier bouton réduit le panneau (sur le panneau de partie, cela met la partie en pause jusqu’à ce que vous le restauriez), le deuxième le replie sur sa barre de titre sans pause (aussi par un double clic sur le titre), le troisième quitte. Un clic droit sur le titre, ou la touche menu, ouvre ce menu : statistiques de vos temps de réaction, ces règles, le son%1 et À propos.

Touches : Tab et Maj+Tab parcourent les éléments d’un panneau, Espace ou Entrée appuie sur celui qui a le focus, Gauche et Droite changent un réglage sur sa flèche. La touche menu ou Maj+F10 ouvre le menu, P ou Pause est le premier bouton de titre, S le mode mince, Ctrl+Q quitte, F1 affiche ces règles et Ctrl+H les statistiques.%2</translation>
    </message>
    <message>
        <source>Pelterbox is you against the computer. A hit on the sniper is a point for you; a shot is a point for the computer.

On the preferences panel choose how often snipers come (Interval), the difficulty (how soon the sniper fires), a time limit and a score limit, then press &quot;Start game&quot;. The arrows step each setting; with the keyboard, Tab to an arrow and use the Left and Right keys.

The match panel keeps the score of &quot;You&quot; and &quot;Computer&quot; and stays on top while you work. The match ends when a side reaches the score limit, or when the time is up; the winner is shown in bold.

</source>
        <translation>Pelterbox, c’est vous contre l’ordinateur. Toucher le sniper vous vaut un point ; un tir en vaut un à l’ordinateur.

Sur le panneau des réglages, choisissez la fréquence des snipers (Rythme), le niveau (la rapidité du tir), une durée et un score maximal, puis appuyez sur « Jouer ». Les flèches changent chaque réglage ; au clavier, allez sur une flèche avec Tab et utilisez Gauche et Droite.

Le panneau de partie compte les points de « Vous » et de « Ordinateur » et reste au premier plan pendant que vous travaillez. La partie se termine quand un camp atteint le score maximal ou quand le temps est écoulé ; le gagnant s’affiche en gras.

</translation>
    </message>
    <message>
        <source>Peltermesh lets up to six players on a local network or the Internet send snipers to each other&apos;s desktops. One player starts a game and chooses the interval, the difficulty, the time limit and the score limit in the lobby; the others join it from the list of games found.

In the match every player is listed with a cross-hair button, the score and the name. The green bar is your energy: when it is full the buttons light up; a press sends your sniper to that player&apos;s desktop, empties the bar, and a small window shows you your own sniper at work.

A kill is worth 10 points to the attacker and costs the victim 10; a hit on the sniper is worth 1 to the victim and costs the attacker 1. Pausing (the first title button) costs the whole bar and greys your row on the others&apos; panels; nobody can attack you meanwhile. Double-click another player&apos;s name to whisper to that player alone. The match ends everywhere when someone reaches the score limit or the time limit; the best are shown in bold.

Internet play: while you host, Peltermesh asks your home router to forward TCP port 29760 to your machine (by NAT-PMP or UPnP), and the lobby shows the address the others type into the server dialog. If the router does not do it, forward that port by hand, and let it through your firewall. &quot;Open router port&quot; in this menu keeps the router out of it. Leave the address empty to search the local network (UDP port 29760).

</source>
        <translation>Avec Peltermesh, jusqu’à six joueurs, sur un réseau local ou sur Internet, s’envoient des snipers sur leurs bureaux. Un joueur crée une partie et choisit dans le salon le rythme, le niveau, la durée et le score maximal ; les autres la rejoignent depuis la liste des parties trouvées.

Pendant la partie, chaque joueur figure avec un bouton de viseur, son score et son nom. La barre verte est votre énergie : quand elle est pleine, les boutons s’allument ; un appui envoie votre sniper sur le bureau de ce joueur, vide la barre, et une petite fenêtre vous montre votre sniper à l’œuvre.

Un tir réussi rapporte 10 points à l’attaquant et en coûte 10 à la victime ; toucher le sniper rapporte 1 à la victime et coûte 1 à l’attaquant. Une pause (le premier bouton de titre) coûte toute la barre et grise votre ligne chez les autres ; personne ne peut vous attaquer entre-temps. Double-cliquez sur le nom d’un autre joueur pour ne chuchoter qu’à lui. La partie se termine partout quand quelqu’un atteint le score maximal ou la durée ; les meilleurs s’affichent en gras.

Sur Internet : tant que vous hébergez, Peltermesh demande à votre routeur de rediriger le port TCP 29760 vers votre machine (par NAT-PMP ou UPnP), et le salon affiche l’adresse que les autres saisissent dans la boîte du serveur. Si le routeur ne le fait pas, redirigez ce port à la main et laissez-le passer votre pare-feu. « Ouvrir le port du routeur » dans ce menu tient le routeur à l’écart. Laissez l’adresse vide pour chercher sur le réseau local (port UDP 29760).

</translation>
    </message>
    <message>
        <source>A networked reflex game: up to six players send snipers to each other&apos;s desktops.</source>
        <translation>Un jeu de réflexes en réseau : jusqu’à six joueurs s’envoient des snipers sur leurs bureaux.</translation>
    </message>
    <message>
        <source>A reflex game: snipers pop up on your desktop, and you have one click before they fire.</source>
        <translation>Un jeu de réflexes : des snipers surgissent sur votre bureau, et vous avez un clic avant qu’ils ne tirent.</translation>
    </message>
    <message>
        <source>, the router switch (&quot;Open router port&quot;)</source>
        <translation>, le réglage du routeur (« Ouvrir le port du routeur »)</translation>
    </message>
    <message>
        <source> In the match, 1 to 5 attack the other players in the list&apos;s order (Alt+1 to Alt+5 from the chat input); Return on a name whispers.</source>
        <translation> Pendant la partie, 1 à 5 attaquent les autres joueurs dans l’ordre de la liste (Alt+1 à Alt+5 depuis la saisie du chat) ; Entrée sur un nom lui chuchote.</translation>
    </message>
    <message>
        <source>Free software under the GNU General Public License, version 3 or later (GPL-3.0-or-later), the artwork and sounds too. It comes with no warranty.</source>
        <translation>Logiciel libre sous licence GNU General Public License, version 3 ou ultérieure (GPL-3.0-or-later), images et sons compris. Sans aucune garantie.</translation>
    </message>
</context>
<context>
    <name>pm::match</name>
    <message>
        <source>Score limit: %1</source>
        <translation>Score max. : %1</translation>
    </message>
    <message>
        <source>No score limit</source>
        <translation>Sans score max.</translation>
    </message>
    <message>
        <source>Interval: Never?</source>
        <translation>Rythme : jamais ?</translation>
    </message>
    <message>
        <source>Interval: Rarely</source>
        <translation>Rythme : très lent</translation>
    </message>
    <message>
        <source>Interval: Seldom</source>
        <translation>Rythme : lent</translation>
    </message>
    <message>
        <source>Interval: Medium</source>
        <translation>Rythme : moyen</translation>
    </message>
    <message>
        <source>Interval: Common</source>
        <translation>Rythme : vif</translation>
    </message>
    <message>
        <source>Interval: Often</source>
        <translation>Rythme : rapide</translation>
    </message>
    <message>
        <source>Interval: Always?</source>
        <translation>Rythme : sans fin ?</translation>
    </message>
    <message>
        <source>Difficulty: Easy</source>
        <translation>Niveau : facile</translation>
    </message>
    <message>
        <source>Difficulty: Cool</source>
        <translation>Niveau : calme</translation>
    </message>
    <message>
        <source>Difficulty: Medium</source>
        <translation>Niveau : moyen</translation>
    </message>
    <message>
        <source>Difficulty: Tough</source>
        <translation>Niveau : dur</translation>
    </message>
    <message>
        <source>Difficulty: Hard</source>
        <translation>Niveau : difficile</translation>
    </message>
    <message>
        <source>No time limit</source>
        <translation>Sans limite de temps</translation>
    </message>
    <message>
        <source>Time limit: 15 min</source>
        <translation>Durée : 15 min</translation>
    </message>
    <message>
        <source>Time limit: 30 min</source>
        <translation>Durée : 30 min</translation>
    </message>
    <message>
        <source>Time limit: 45 min</source>
        <translation>Durée : 45 min</translation>
    </message>
    <message>
        <source>Time limit: 1 hour</source>
        <translation>Durée : 1 heure</translation>
    </message>
    <message>
        <source>Time limit: 2 hours</source>
        <translation>Durée : 2 heures</translation>
    </message>
    <message>
        <source>Time limit: 3 hours</source>
        <translation>Durée : 3 heures</translation>
    </message>
    <message>
        <source>Time limit: 4 hours</source>
        <translation>Durée : 4 heures</translation>
    </message>
    <message>
        <source>Time limit: 6 hours</source>
        <translation>Durée : 6 heures</translation>
    </message>
    <message>
        <source>Time limit: 8 hours</source>
        <translation>Durée : 8 heures</translation>
    </message>
</context>
<context>
    <name>pm::net::Chat</name>
    <message>
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>%1 whispers: %2</source>
        <translation>%1 chuchote : %2</translation>
    </message>
    <message>
        <source>%1 kicks %2</source>
        <translation>%1 exclut %2 de la partie</translation>
    </message>
</context>
<context>
    <name>pm::net::NetContext</name>
    <message>
        <source>An error occured. Please try again.</source>
        <translation>Une erreur s’est produite. Veuillez réessayer.</translation>
    </message>
    <message>
        <source>You kicked %1</source>
        <translation>Vous avez exclu %1 de la partie</translation>
    </message>
    <message>
        <source>You were disconnected from the host.</source>
        <translation>La connexion avec l’hôte a été coupée.</translation>
    </message>
    <message>
        <source>%1 joined the game.</source>
        <translation>%1 a rejoint la partie.</translation>
    </message>
    <message>
        <source>%1 has resigned.</source>
        <translation>%1 a quitté la partie.</translation>
    </message>
    <message>
        <source>You are now the host.</source>
        <translation>Vous êtes maintenant l’hôte.</translation>
    </message>
    <message>
        <source>The host left, and none of the players who stayed could reach all the others, so nobody could take over. The game is over.</source>
        <translation>L’hôte est parti, et aucun des joueurs restants ne pouvait joindre tous les autres : personne n’a pu prendre le relais. La partie est terminée.</translation>
    </message>
</context>
<context>
    <name>pm::net::NetMatch</name>
    <message>
        <source>The game has started.</source>
        <translation>La partie a commencé.</translation>
    </message>
    <message>
        <source>You reached the score limit!</source>
        <translation>Vous avez atteint le score maximal !</translation>
    </message>
    <message>
        <source>%1 reached the scorelimit.</source>
        <translation>%1 a atteint le score maximal.</translation>
    </message>
    <message>
        <source>The time limit has been reached.</source>
        <translation>Le temps est écoulé.</translation>
    </message>
    <message>
        <source>5 minutes left of the game.</source>
        <translation>Il reste 5 minutes de jeu.</translation>
    </message>
    <message>
        <source>You attack %1</source>
        <translation>Vous attaquez %1</translation>
    </message>
    <message>
        <source>%1 returned.</source>
        <translation>%1 est de retour.</translation>
    </message>
    <message>
        <source>%1 paused.</source>
        <translation>%1 fait une pause.</translation>
    </message>
    <message>
        <source>%1 is allready under attack. The attack was cancelled.</source>
        <translation>%1 subit déjà une attaque. L’attaque a été annulée.</translation>
    </message>
    <message>
        <source>%1 has paused. The attack was cancelled.</source>
        <translation>%1 fait une pause. L’attaque a été annulée.</translation>
    </message>
    <message>
        <source>The game is over. The attack was cancelled.</source>
        <translation>La partie est terminée. L’attaque a été annulée.</translation>
    </message>
    <message>
        <source>Your attack came too soon. The attack was cancelled.</source>
        <translation>Votre attaque est venue trop tôt. L’attaque a été annulée.</translation>
    </message>
    <message>
        <source>%1 attacked too soon. The attack was cancelled.</source>
        <translation>%1 a attaqué trop tôt. L’attaque a été annulée.</translation>
    </message>
    <message>
        <source>%1 attacks %2</source>
        <translation>%1 attaque %2</translation>
    </message>
    <message>
        <source>You killed %1.</source>
        <translation>Vous avez eu %1.</translation>
    </message>
    <message>
        <source>You failed to kill %1.</source>
        <translation>Vous avez manqué %1.</translation>
    </message>
    <message>
        <source>%1 killed you.</source>
        <translation>%1 vous a eu.</translation>
    </message>
    <message>
        <source>%1 failed to kill you.</source>
        <translation>%1 vous a manqué.</translation>
    </message>
    <message>
        <source>%1 killed %2.</source>
        <translation>%1 a eu %2.</translation>
    </message>
    <message>
        <source>%1 couldn&apos;t kill %2.</source>
        <translation>%1 a manqué %2.</translation>
    </message>
</context>
<context>
    <name>pm::netui::Chat</name>
    <message>
        <source>Chat</source>
        <translation>Discussion</translation>
    </message>
    <message>
        <source>Chat message</source>
        <translation>Message de discussion</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>You</source>
        <translation>Vous</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
</context>
<context>
    <name>pm::netui::DlgServer</name>
    <message>
        <source>Peltermesh - Specify a server</source>
        <translation>Peltermesh – Quel serveur ?</translation>
    </message>
    <message>
        <source>Please enter the Internet address for the server you wish to connect to. If you wish to search the local network for available games, just leave the field blank.</source>
        <translation>Saisissez l’adresse Internet du serveur auquel vous voulez vous connecter. Pour chercher des parties sur le réseau local, laissez simplement le champ vide.</translation>
    </message>
    <message>
        <source>Server address</source>
        <translation>Adresse du serveur</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Failed to initialize DirectPlay.</source>
        <translation>Échec de l’initialisation de DirectPlay.</translation>
    </message>
    <message>
        <source>Make sure you have DirectX 7 or later installed on your system.</source>
        <translation>Vérifiez que DirectX 7 ou une version ultérieure est installé sur votre système.</translation>
    </message>
    <message>
        <source>Please enter a host name or an address, with a colon and a port from 1 to 65535 after it if the game is not on the usual port (an IPv6 address then in brackets: [2001:db8::1]:29761).</source>
        <translation>Saisissez un nom d’hôte ou une adresse, suivi de deux-points et d’un port de 1 à 65535 si la partie n’est pas sur le port habituel (une adresse IPv6 alors entre crochets : [2001:db8::1]:29761).</translation>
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
        <translation>Parties disponibles :</translation>
    </message>
    <message>
        <source>Available games</source>
        <translation>Parties disponibles</translation>
    </message>
    <message>
        <source>Join game</source>
        <translation>Rejoindre</translation>
    </message>
    <message>
        <source>Start new</source>
        <translation>Créer</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualiser</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>No game found on the local network.</source>
        <translation>Aucune partie trouvée sur le réseau local.</translation>
    </message>
    <message>
        <source>No game found at %1: something answers on port %2, but no game there takes players now.</source>
        <translation>Aucune partie trouvée à %1 : quelque chose répond sur le port %2, mais aucune partie n’y accepte de joueurs pour l’instant.</translation>
    </message>
    <message>
        <source>No game found at %1: the machine answers, but nothing listens on port %2.</source>
        <translation>Aucune partie trouvée à %1 : la machine répond, mais rien n’écoute sur le port %2.</translation>
    </message>
    <message>
        <source>No game found at %1: nothing answered there.</source>
        <translation>Aucune partie trouvée à %1 : rien n’a répondu.</translation>
    </message>
    <message>
        <source>No game found at %1: no machine has that name.</source>
        <translation>Aucune partie trouvée à %1 : aucune machine ne porte ce nom.</translation>
    </message>
    <message>
        <source>No game found at %1.</source>
        <translation>Aucune partie trouvée à %1.</translation>
    </message>
    <message>
        <source>Created a new game.</source>
        <translation>Nouvelle partie créée.</translation>
    </message>
    <message>
        <source>Failed to create game.</source>
        <translation>Impossible de créer la partie.</translation>
    </message>
    <message>
        <source>Failed to create player.</source>
        <translation>Impossible de créer le joueur.</translation>
    </message>
    <message>
        <source>Connected to %1</source>
        <translation>Connecté à %1</translation>
    </message>
    <message>
        <source>Failed to join game.</source>
        <translation>Impossible de rejoindre la partie.</translation>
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
        <translation>Touche %1</translation>
    </message>
    <message>
        <source>Peltermesh - Paused</source>
        <translation>Peltermesh – en pause</translation>
    </message>
    <message>
        <source>Attack %1</source>
        <translation>Attaquer %1</translation>
    </message>
    <message>
        <source>Attack</source>
        <translation>Attaquer</translation>
    </message>
    <message>
        <source>Double-click to send a private message to %1</source>
        <translation>Double-cliquez pour envoyer un message privé à %1</translation>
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
        <translation>Votre nom :</translation>
    </message>
    <message>
        <source>Your name</source>
        <translation>Votre nom</translation>
    </message>
    <message>
        <source>Your avatar</source>
        <translation>Votre avatar</translation>
    </message>
    <message>
        <source>Previous avatar</source>
        <translation>Avatar précédent</translation>
    </message>
    <message>
        <source>Next avatar</source>
        <translation>Avatar suivant</translation>
    </message>
    <message>
        <source>Player IP</source>
        <translation>IP du joueur</translation>
    </message>
    <message>
        <source>This is your IP-Address</source>
        <translation>Voici votre adresse IP</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Also: %1</source>
        <translation>Aussi : %1</translation>
    </message>
</context>
<context>
    <name>pm::netui::FrmPrivateMessage</name>
    <message>
        <source>Private message</source>
        <translation>Message privé</translation>
    </message>
    <message>
        <source>Enter your private message:</source>
        <translation>Saisissez votre message privé :</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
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
        <translation>Rythme</translation>
    </message>
    <message>
        <source>Difficulty</source>
        <translation>Niveau</translation>
    </message>
    <message>
        <source>Time limit</source>
        <translation>Durée</translation>
    </message>
    <message>
        <source>Score limit</source>
        <translation>Score max.</translation>
    </message>
    <message>
        <source>Players</source>
        <translation>Joueurs</translation>
    </message>
    <message>
        <source>Start game</source>
        <translation>Jouer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Double click on a player to kick him or her from the game.</source>
        <translation>Double-cliquez sur un joueur pour l’exclure de la partie.</translation>
    </message>
    <message>
        <source>Are you sure you want to kick %1?</source>
        <translation>Voulez-vous vraiment exclure %1 de la partie ?</translation>
    </message>
</context>
<context>
    <name>pm::netui::MeshContext</name>
    <message>
        <source>Open router port</source>
        <translation>Ouvrir le port du routeur</translation>
    </message>
</context>
<context>
    <name>pm::netui::NetSniper</name>
    <message>
        <source>%1 killed you.</source>
        <translation>%1 vous a eu.</translation>
    </message>
    <message>
        <source>%1 failed to kill you.</source>
        <translation>%1 vous a manqué.</translation>
    </message>
</context>
<context>
    <name>pm::netui::PlayerPaths</name>
    <message>
        <source>Linked directly</source>
        <translation>Relié directement</translation>
    </message>
    <message>
        <source>Through the host</source>
        <translation>Par l’hôte</translation>
    </message>
    <message>
        <source>Linked directly, through both routers</source>
        <translation>Relié directement, à travers les deux routeurs</translation>
    </message>
</context>
<context>
    <name>pm::netui::RouterLine</name>
    <message>
        <source>Players on the Internet can join you at %1.</source>
        <translation>Les joueurs sur Internet peuvent vous rejoindre à %1.</translation>
    </message>
    <message>
        <source>Players on the Internet can join you at %1 again.</source>
        <translation>Les joueurs sur Internet peuvent de nouveau vous rejoindre à %1.</translation>
    </message>
    <message>
        <source>You are behind your provider&apos;s NAT: players on the Internet cannot join you here, only a game hosted by a player they can reach.</source>
        <translation>Vous êtes derrière le NAT de votre fournisseur : les joueurs sur Internet ne peuvent pas vous rejoindre ici, seulement une partie hébergée par un joueur qu’ils peuvent atteindre.</translation>
    </message>
    <message>
        <source>You are behind your provider&apos;s NAT: players on the Internet can join you only over IPv6, at %1.</source>
        <translation>Vous êtes derrière le NAT de votre fournisseur : les joueurs sur Internet ne peuvent vous rejoindre que par IPv6, à %1.</translation>
    </message>
    <message>
        <source>Your router is behind another NAT: players on the Internet can join you only if both forward port %1 to you.</source>
        <translation>Votre routeur est derrière un autre NAT : les joueurs sur Internet ne peuvent vous rejoindre que si les deux redirigent le port %1 vers vous.</translation>
    </message>
    <message>
        <source>Your router did not open port %1: players on the Internet need it forwarded.</source>
        <translation>Votre routeur n’a pas ouvert le port %1 : les joueurs sur Internet ont besoin qu’il soit redirigé.</translation>
    </message>
    <message>
        <source>Over IPv6, players on the Internet can join you at %1.</source>
        <translation>Par IPv6, les joueurs sur Internet peuvent vous rejoindre à %1.</translation>
    </message>
    <message>
        <source>Your router no longer forwards port %1: players on the Internet cannot join you until it does again.</source>
        <translation>Votre routeur ne redirige plus le port %1 : les joueurs sur Internet ne peuvent plus vous rejoindre tant qu’il ne le fait pas de nouveau.</translation>
    </message>
    <message>
        <source>Checked: a player on the Internet joined you at %1.</source>
        <translation>Vérifié : un joueur sur Internet vous a rejoint à %1.</translation>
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
        <translation>Vous</translation>
    </message>
    <message>
        <source>Computer</source>
        <translation>Ordinateur</translation>
    </message>
    <message>
        <source>Pelterbox - Paused</source>
        <translation>Pelterbox – en pause</translation>
    </message>
</context>
<context>
    <name>pm::solo::FrmMain</name>
    <message>
        <source>Minimize</source>
        <translation>Réduire</translation>
    </message>
    <message>
        <source>Set your preferences</source>
        <translation>Vos réglages</translation>
    </message>
    <message>
        <source>Interval</source>
        <translation>Rythme</translation>
    </message>
    <message>
        <source>Difficulty</source>
        <translation>Niveau</translation>
    </message>
    <message>
        <source>Time limit</source>
        <translation>Durée</translation>
    </message>
    <message>
        <source>Score limit</source>
        <translation>Score max.</translation>
    </message>
    <message>
        <source>Start game</source>
        <translation>Jouer</translation>
    </message>
</context>
<context>
    <name>pm::solo::SoloMatch</name>
    <message>
        <source>You reached the score limit.</source>
        <translation>Vous avez atteint le score maximal.</translation>
    </message>
    <message>
        <source>The computer reached the score limit.</source>
        <translation>L’ordinateur a atteint le score maximal.</translation>
    </message>
    <message>
        <source>The time limit has been reached.</source>
        <translation>Le temps est écoulé.</translation>
    </message>
</context>
</TS>
