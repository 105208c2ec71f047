<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>pm::DlgExit</name>
    <message>
        <source>Do you want to quit the game completely, or start a new game?</source>
        <translation>¿Quieres salir del todo o empezar una partida nueva?</translation>
    </message>
    <message>
        <source>New Game</source>
        <translation>Nueva</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>A new game could not be started.</source>
        <translation>No se pudo empezar una partida nueva.</translation>
    </message>
</context>
<context>
    <name>pm::DlgMinimize</name>
    <message>
        <source>%1 - Information</source>
        <translation>%1 – Información</translation>
    </message>
    <message>
        <source>By minimizing %1 you are pausing the game. If you don&apos;t want that, try the &quot;Slim mode&quot;-button instead.</source>
        <translation>Al minimizar %1 pausas la partida. Si no lo quieres, usa mejor el botón «Modo estrecho».</translation>
    </message>
    <message>
        <source>Don&apos;t show this message again.</source>
        <translation>No volver a mostrar este mensaje.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>pm::Panel</name>
    <message>
        <source>Toggle Slim Mode</source>
        <translation>Modo estrecho</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Statistics…</source>
        <translation>Estadísticas…</translation>
    </message>
    <message>
        <source>How to play…</source>
        <translation>Cómo se juega…</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Sonido</translation>
    </message>
    <message>
        <source>About…</source>
        <translation>Acerca de…</translation>
    </message>
    <message>
        <source>%1 down</source>
        <translation>%1: menos</translation>
    </message>
    <message>
        <source>%1 up</source>
        <translation>%1: más</translation>
    </message>
</context>
<context>
    <name>pm::PortalScreenCast</name>
    <message>
        <source>the screen cast stream stopped (%1)</source>
        <translation>la transmisión de la pantalla se detuvo (%1)</translation>
    </message>
    <message>
        <source>sharing the screen was not allowed</source>
        <translation>no se permitió compartir la pantalla</translation>
    </message>
    <message>
        <source>there is no desktop session bus</source>
        <translation>no hay bus de sesión del escritorio</translation>
    </message>
    <message>
        <source>the desktop portal does not answer (%1)</source>
        <translation>el portal del escritorio no responde (%1)</translation>
    </message>
    <message>
        <source>the desktop portal cannot share a screen</source>
        <translation>el portal del escritorio no puede compartir una pantalla</translation>
    </message>
    <message>
        <source>the desktop portal refused the screen cast (%1)</source>
        <translation>el portal del escritorio rechazó la transmisión de la pantalla (%1)</translation>
    </message>
    <message>
        <source>the desktop portal could not share the screen</source>
        <translation>el portal del escritorio no pudo compartir la pantalla</translation>
    </message>
    <message>
        <source>the desktop ended the screen cast</source>
        <translation>el escritorio terminó la transmisión de la pantalla</translation>
    </message>
    <message>
        <source>the desktop portal made no screen cast session</source>
        <translation>el portal del escritorio no creó ninguna sesión de transmisión</translation>
    </message>
    <message>
        <source>the desktop portal shared no screen</source>
        <translation>el portal del escritorio no compartió ninguna pantalla</translation>
    </message>
    <message>
        <source>the desktop portal gave no PipeWire connection</source>
        <translation>el portal del escritorio no dio ninguna conexión PipeWire</translation>
    </message>
    <message>
        <source>PipeWire did not take the screen cast stream</source>
        <translation>PipeWire no aceptó la transmisión de la pantalla</translation>
    </message>
</context>
<context>
    <name>pm::ProgramCapture</name>
    <message>
        <source>This Wayland desktop runs the game without Xwayland: snipers cannot choose their place or stay above other windows, and the door shows a plain grey picture instead of the desktop beneath. Install Xwayland for the whole game.</source>
        <translation>Este escritorio Wayland ejecuta el juego sin Xwayland: los francotiradores no pueden elegir su sitio ni quedarse por encima de las demás ventanas, y la puerta muestra una simple imagen gris en lugar del escritorio que tapa. Instala Xwayland para tener el juego completo.</translation>
    </message>
    <message>
        <source>The door shows a plain grey picture instead of the desktop beneath: %1. The game asks again at its next start.</source>
        <translation>La puerta muestra una simple imagen gris en lugar del escritorio que tapa: %1. El juego volverá a preguntar la próxima vez que se inicie.</translation>
    </message>
</context>
<context>
    <name>pm::ReactionChart</name>
    <message>
        <source>hit</source>
        <translation>acierto</translation>
    </message>
    <message>
        <source>missed</source>
        <translation>fallo</translation>
    </message>
    <message>
        <source>shot first</source>
        <translation>disparó antes</translation>
    </message>
</context>
<context>
    <name>pm::ShellContext</name>
    <message>
        <source>%1 - How to play</source>
        <translation>%1 – Cómo se juega</translation>
    </message>
    <message>
        <source>Rules</source>
        <translation>Reglas</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Acerca de %1</translation>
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
        <translation>%1 – Estadísticas</translation>
    </message>
    <message>
        <source>Reaction times</source>
        <translation>Tiempos de reacción</translation>
    </message>
    <message>
        <source>No reactions yet: they appear here as you play.</source>
        <translation>Aún no hay reacciones: aparecerán aquí mientras juegas.</translation>
    </message>
    <message>
        <source>Reaction figures</source>
        <translation>Cifras de reacción</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Reset…</source>
        <translation>Borrar…</translation>
    </message>
    <message>
        <source>Last: none yet</source>
        <translation>Último: ninguno</translation>
    </message>
    <message>
        <source>Last: hit after %1</source>
        <translation>Último: acierto tras %1</translation>
    </message>
    <message>
        <source>Last: missed after %1</source>
        <translation>Último: fallo tras %1</translation>
    </message>
    <message>
        <source>Last: missed, pressed too soon</source>
        <translation>Último: fallo, clic demasiado pronto</translation>
    </message>
    <message>
        <source>Last: the sniper shot first</source>
        <translation>Último: el francotirador disparó antes</translation>
    </message>
    <message>
        <source>Best hit: %1</source>
        <translation>Mejor acierto: %1</translation>
    </message>
    <message>
        <source>Best hit: none yet</source>
        <translation>Mejor acierto: ninguno</translation>
    </message>
    <message>
        <source>Median of the last hit: %1</source>
        <translation>Mediana del último acierto: %1</translation>
    </message>
    <message>
        <source>Median of the last %1 hits: %2</source>
        <translation>Mediana de los últimos %1 aciertos: %2</translation>
    </message>
    <message>
        <source>Half of them within %1–%2</source>
        <translation>La mitad entre %1 y %2</translation>
    </message>
    <message>
        <source>Median of the last hits: none yet</source>
        <translation>Mediana de los últimos aciertos: ninguna</translation>
    </message>
    <message>
        <source>Hit rate: %1 % of %2</source>
        <translation>Aciertos: %1 % de %2</translation>
    </message>
    <message>
        <source>Matches won: %1 of %2</source>
        <translation>Partidas ganadas: %1 de %2</translation>
    </message>
    <message>
        <source>%1 reactions: %2 hits, %3 missed, %4 shot first</source>
        <translation>%1 reacciones: %2 aciertos, %3 fallos, %4 en que disparó antes</translation>
    </message>
    <message>
        <source>Forget every reaction time and match counted so far?</source>
        <translation>¿Olvidar todos los tiempos de reacción y partidas contados hasta ahora?</translation>
    </message>
</context>
<context>
    <name>pm::help</name>
    <message>
        <source>Without warning a sniper pops up in a small window somewhere on your screen, above every other window. At first the window shows only the patch of desktop beneath it; then that picture slides open like a door and the sniper takes aim.

You have one click. Hit the sniper&apos;s body before it fires (1.0 to 1.6 seconds after it appeared, by difficulty) and you survive; miss, or be too slow, and the sniper fires. Four seconds after it came, the door closes and the window is gone.

</source>
        <translation>Sin aviso, un francotirador aparece en una pequeña ventana en algún lugar de tu pantalla, por encima de todas las demás. Primero la ventana solo muestra el trozo de escritorio que tapa; luego esa imagen se abre como una puerta y el francotirador apunta.

Tienes un clic. Acierta en el cuerpo del francotirador antes de que dispare (de 1,0 a 1,6 segundos tras aparecer, según el nivel) y sobrevives; falla, o tarda demasiado, y dispara. Cuatro segundos después de llegar, la puerta se cierra y la ventana desaparece.

</translation>
    </message>
    <message>
        <source>Every panel has the same title strip. Drag the panel by its caption. The first button minimizes the panel (on the match panel this pauses the match until you restore it), the second folds the panel to its title strip without pausing (also a double click on the caption), the third leaves. Right-click the caption, or press the menu key, for this menu: statistics of your reaction times, these rules, the sound switch%1 and About.

Keys: Tab and Shift+Tab walk a panel&apos;s controls, Space or Return presses the one with the focus, Left and Right step a setting on its arrow. The menu key or Shift+F10 opens the menu, P or Pause is the first title button, S the slim mode, Ctrl+Q leaves, F1 shows these rules and Ctrl+H the statistics.%2</source>
        <translation>Cada panel tiene la misma barra de título. Arrastra el panel por su título. El primer botón minimiza el panel (en el panel de partida, eso la pausa hasta que lo restaures), el segundo lo pliega a su barra de título sin pausa (también con doble clic en el título), el tercero sale. Clic derecho en el título, o la tecla de menú, abre este menú: estadísticas de tus tiempos de reacción, estas reglas, el sonido%1 y Acerca de.

Teclas: Tab y Mayús+Tab recorren los controles de un panel, Espacio o Intro pulsa el que tiene el foco, Izquierda y Derecha cambian un ajuste en su flecha. La tecla de menú o Mayús+F10 abre el menú, P o Pausa es el primer botón de título, S el modo estrecho, Ctrl+Q sale, F1 muestra estas reglas y Ctrl+H las estadísticas.%2</translation>
    </message>
    <message>
        <source>Pelterbox is you against the computer. A hit on the sniper is a point for you; a shot is a point for the computer.

On the preferences panel choose how often snipers come (Interval), the difficulty (how soon the sniper fires), a time limit and a score limit, then press &quot;Start game&quot;. The arrows step each setting; with the keyboard, Tab to an arrow and use the Left and Right keys.

The match panel keeps the score of &quot;You&quot; and &quot;Computer&quot; and stays on top while you work. The match ends when a side reaches the score limit, or when the time is up; the winner is shown in bold.

</source>
        <translation>Pelterbox eres tú contra el ordenador. Acertar al francotirador es un punto para ti; un disparo, un punto para el ordenador.

En el panel de preferencias elige cada cuánto llegan los francotiradores (Ritmo), el nivel (lo pronto que disparan), un límite de tiempo y uno de puntos, y pulsa «Jugar». Las flechas cambian cada ajuste; con el teclado, ve a una flecha con Tab y usa Izquierda y Derecha.

El panel de partida lleva los puntos de «Tú» y «Ordenador» y se queda encima mientras trabajas. La partida termina cuando un lado llega al límite de puntos o se acaba el tiempo; el ganador aparece en negrita.

</translation>
    </message>
    <message>
        <source>Peltermesh lets up to six players on a local network or the Internet send snipers to each other&apos;s desktops. One player starts a game and chooses the interval, the difficulty, the time limit and the score limit in the lobby; the others join it from the list of games found.

In the match every player is listed with a cross-hair button, the score and the name. The green bar is your energy: when it is full the buttons light up; a press sends your sniper to that player&apos;s desktop, empties the bar, and a small window shows you your own sniper at work.

A kill is worth 10 points to the attacker and costs the victim 10; a hit on the sniper is worth 1 to the victim and costs the attacker 1. Pausing (the first title button) costs the whole bar and greys your row on the others&apos; panels; nobody can attack you meanwhile. Double-click another player&apos;s name to whisper to that player alone. The match ends everywhere when someone reaches the score limit or the time limit; the best are shown in bold.

Internet play: while you host, Peltermesh asks your home router to forward TCP port 29760 to your machine (by NAT-PMP or UPnP), and the lobby shows the address the others type into the server dialog. If the router does not do it, forward that port by hand, and let it through your firewall. &quot;Open router port&quot; in this menu keeps the router out of it. Leave the address empty to search the local network (UDP port 29760).

</source>
        <translation>Con Peltermesh, hasta seis jugadores en una red local o en Internet se envían francotiradores al escritorio. Un jugador crea una partida y elige en la sala el ritmo, el nivel, el tiempo y el límite de puntos; los demás se unen desde la lista de partidas encontradas.

En la partida cada jugador aparece con un botón de mira, sus puntos y su nombre. La barra verde es tu energía: cuando está llena, los botones se encienden; al pulsar uno envías tu francotirador al escritorio de ese jugador, vacías la barra, y una pequeña ventana te muestra a tu francotirador en acción.

Un disparo certero da 10 puntos al atacante y quita 10 a la víctima; acertar al francotirador da 1 a la víctima y quita 1 al atacante. Pausar (el primer botón de título) cuesta toda la barra y pone tu fila en gris en los paneles de los demás; mientras tanto nadie puede atacarte. Haz doble clic en el nombre de otro jugador para susurrarle solo a él. La partida termina para todos cuando alguien llega al límite de puntos o de tiempo; los mejores aparecen en negrita.

Por Internet: mientras eres anfitrión, Peltermesh pide a tu router que redirija el puerto TCP 29760 a tu equipo (por NAT-PMP o UPnP), y la sala muestra la dirección que los demás escriben en el diálogo del servidor. Si el router no lo hace, redirige ese puerto a mano y déjalo pasar por tu cortafuegos. «Abrir puerto del router» en este menú deja al router fuera. Deja la dirección vacía para buscar en la red local (puerto UDP 29760).

</translation>
    </message>
    <message>
        <source>A networked reflex game: up to six players send snipers to each other&apos;s desktops.</source>
        <translation>Un juego de reflejos en red: hasta seis jugadores se envían francotiradores al escritorio.</translation>
    </message>
    <message>
        <source>A reflex game: snipers pop up on your desktop, and you have one click before they fire.</source>
        <translation>Un juego de reflejos: aparecen francotiradores en tu escritorio y tienes un clic antes de que disparen.</translation>
    </message>
    <message>
        <source>, the router switch (&quot;Open router port&quot;)</source>
        <translation>, el interruptor del router («Abrir puerto del router»)</translation>
    </message>
    <message>
        <source> In the match, 1 to 5 attack the other players in the list&apos;s order (Alt+1 to Alt+5 from the chat input); Return on a name whispers.</source>
        <translation> En la partida, 1 a 5 atacan a los demás jugadores en el orden de la lista (Alt+1 a Alt+5 desde la entrada del chat); Intro sobre un nombre le susurra.</translation>
    </message>
    <message>
        <source>Free software under the GNU General Public License, version 3 or later (GPL-3.0-or-later), the artwork and sounds too. It comes with no warranty.</source>
        <translation>Software libre bajo la GNU General Public License, versión 3 o posterior (GPL-3.0-or-later), imágenes y sonidos incluidos. Sin ninguna garantía.</translation>
    </message>
</context>
<context>
    <name>pm::match</name>
    <message>
        <source>Score limit: %1</source>
        <translation>Límite: %1 puntos</translation>
    </message>
    <message>
        <source>No score limit</source>
        <translation>Sin límite de puntos</translation>
    </message>
    <message>
        <source>Interval: Never?</source>
        <translation>Ritmo: ¿nunca?</translation>
    </message>
    <message>
        <source>Interval: Rarely</source>
        <translation>Ritmo: muy lento</translation>
    </message>
    <message>
        <source>Interval: Seldom</source>
        <translation>Ritmo: lento</translation>
    </message>
    <message>
        <source>Interval: Medium</source>
        <translation>Ritmo: medio</translation>
    </message>
    <message>
        <source>Interval: Common</source>
        <translation>Ritmo: vivo</translation>
    </message>
    <message>
        <source>Interval: Often</source>
        <translation>Ritmo: rápido</translation>
    </message>
    <message>
        <source>Interval: Always?</source>
        <translation>Ritmo: ¿siempre?</translation>
    </message>
    <message>
        <source>Difficulty: Easy</source>
        <translation>Nivel: fácil</translation>
    </message>
    <message>
        <source>Difficulty: Cool</source>
        <translation>Nivel: tranquilo</translation>
    </message>
    <message>
        <source>Difficulty: Medium</source>
        <translation>Nivel: medio</translation>
    </message>
    <message>
        <source>Difficulty: Tough</source>
        <translation>Nivel: duro</translation>
    </message>
    <message>
        <source>Difficulty: Hard</source>
        <translation>Nivel: difícil</translation>
    </message>
    <message>
        <source>No time limit</source>
        <translation>Sin límite de tiempo</translation>
    </message>
    <message>
        <source>Time limit: 15 min</source>
        <translation>Tiempo: 15 min</translation>
    </message>
    <message>
        <source>Time limit: 30 min</source>
        <translation>Tiempo: 30 min</translation>
    </message>
    <message>
        <source>Time limit: 45 min</source>
        <translation>Tiempo: 45 min</translation>
    </message>
    <message>
        <source>Time limit: 1 hour</source>
        <translation>Tiempo: 1 hora</translation>
    </message>
    <message>
        <source>Time limit: 2 hours</source>
        <translation>Tiempo: 2 horas</translation>
    </message>
    <message>
        <source>Time limit: 3 hours</source>
        <translation>Tiempo: 3 horas</translation>
    </message>
    <message>
        <source>Time limit: 4 hours</source>
        <translation>Tiempo: 4 horas</translation>
    </message>
    <message>
        <source>Time limit: 6 hours</source>
        <translation>Tiempo: 6 horas</translation>
    </message>
    <message>
        <source>Time limit: 8 hours</source>
        <translation>Tiempo: 8 horas</translation>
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
        <translation>%1 susurra: %2</translation>
    </message>
    <message>
        <source>%1 kicks %2</source>
        <translation>%1 expulsa a %2</translation>
    </message>
</context>
<context>
    <name>pm::net::NetContext</name>
    <message>
        <source>An error occured. Please try again.</source>
        <translation>Se ha producido un error. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>You kicked %1</source>
        <translation>Has expulsado a %1</translation>
    </message>
    <message>
        <source>You were disconnected from the host.</source>
        <translation>Se ha cortado la conexión con el anfitrión.</translation>
    </message>
    <message>
        <source>%1 joined the game.</source>
        <translation>%1 se ha unido a la partida.</translation>
    </message>
    <message>
        <source>%1 has resigned.</source>
        <translation>%1 ha abandonado la partida.</translation>
    </message>
    <message>
        <source>You are now the host.</source>
        <translation>Ahora eres el anfitrión.</translation>
    </message>
    <message>
        <source>The host left, and none of the players who stayed could reach all the others, so nobody could take over. The game is over.</source>
        <translation>El anfitrión se ha ido y ninguno de los jugadores que quedaban podía llegar a todos los demás, así que nadie pudo tomar el relevo. La partida ha terminado.</translation>
    </message>
</context>
<context>
    <name>pm::net::NetMatch</name>
    <message>
        <source>The game has started.</source>
        <translation>La partida ha empezado.</translation>
    </message>
    <message>
        <source>You reached the score limit!</source>
        <translation>¡Has alcanzado el límite de puntos!</translation>
    </message>
    <message>
        <source>%1 reached the scorelimit.</source>
        <translation>%1 ha alcanzado el límite de puntos.</translation>
    </message>
    <message>
        <source>The time limit has been reached.</source>
        <translation>Se ha acabado el tiempo.</translation>
    </message>
    <message>
        <source>5 minutes left of the game.</source>
        <translation>Quedan 5 minutos de partida.</translation>
    </message>
    <message>
        <source>You attack %1</source>
        <translation>Atacas a %1</translation>
    </message>
    <message>
        <source>%1 returned.</source>
        <translation>%1 ha vuelto.</translation>
    </message>
    <message>
        <source>%1 paused.</source>
        <translation>%1 ha hecho una pausa.</translation>
    </message>
    <message>
        <source>%1 is allready under attack. The attack was cancelled.</source>
        <translation>%1 ya sufre un ataque. Se ha cancelado el ataque.</translation>
    </message>
    <message>
        <source>%1 has paused. The attack was cancelled.</source>
        <translation>%1 está en pausa. Se ha cancelado el ataque.</translation>
    </message>
    <message>
        <source>The game is over. The attack was cancelled.</source>
        <translation>La partida ha terminado. Se ha cancelado el ataque.</translation>
    </message>
    <message>
        <source>Your attack came too soon. The attack was cancelled.</source>
        <translation>Tu ataque llegó demasiado pronto. Se ha cancelado el ataque.</translation>
    </message>
    <message>
        <source>%1 attacked too soon. The attack was cancelled.</source>
        <translation>%1 atacó demasiado pronto. Se ha cancelado el ataque.</translation>
    </message>
    <message>
        <source>%1 attacks %2</source>
        <translation>%1 ataca a %2</translation>
    </message>
    <message>
        <source>You killed %1.</source>
        <translation>Has eliminado a %1.</translation>
    </message>
    <message>
        <source>You failed to kill %1.</source>
        <translation>No has logrado eliminar a %1.</translation>
    </message>
    <message>
        <source>%1 killed you.</source>
        <translation>%1 te ha eliminado.</translation>
    </message>
    <message>
        <source>%1 failed to kill you.</source>
        <translation>%1 no ha logrado eliminarte.</translation>
    </message>
    <message>
        <source>%1 killed %2.</source>
        <translation>%1 ha eliminado a %2.</translation>
    </message>
    <message>
        <source>%1 couldn&apos;t kill %2.</source>
        <translation>%1 no ha logrado eliminar a %2.</translation>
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
        <translation>Mensaje de chat</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
    <message>
        <source>You</source>
        <translation>Tú</translation>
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
        <translation>Peltermesh – Elegir servidor</translation>
    </message>
    <message>
        <source>Please enter the Internet address for the server you wish to connect to. If you wish to search the local network for available games, just leave the field blank.</source>
        <translation>Escribe la dirección de Internet del servidor al que quieres conectarte. Si quieres buscar partidas en la red local, deja el campo vacío.</translation>
    </message>
    <message>
        <source>Server address</source>
        <translation>Dirección del servidor</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Failed to initialize DirectPlay.</source>
        <translation>No se pudo inicializar DirectPlay.</translation>
    </message>
    <message>
        <source>Make sure you have DirectX 7 or later installed on your system.</source>
        <translation>Asegúrate de tener instalado DirectX 7 o posterior en tu sistema.</translation>
    </message>
    <message>
        <source>Please enter a host name or an address, with a colon and a port from 1 to 65535 after it if the game is not on the usual port (an IPv6 address then in brackets: [2001:db8::1]:29761).</source>
        <translation>Escribe un nombre de equipo o una dirección, seguidos de dos puntos y un puerto de 1 a 65535 si la partida no está en el puerto habitual (una dirección IPv6, entonces entre corchetes: [2001:db8::1]:29761).</translation>
    </message>
</context>
<context>
    <name>pm::netui::FrmConnect</name>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Available games:</source>
        <translation>Partidas disponibles:</translation>
    </message>
    <message>
        <source>Available games</source>
        <translation>Partidas disponibles</translation>
    </message>
    <message>
        <source>Join game</source>
        <translation>Unirse</translation>
    </message>
    <message>
        <source>Start new</source>
        <translation>Crear</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualizar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>No game found on the local network.</source>
        <translation>No se encontró ninguna partida en la red local.</translation>
    </message>
    <message>
        <source>No game found at %1: something answers on port %2, but no game there takes players now.</source>
        <translation>No se encontró ninguna partida en %1: algo responde en el puerto %2, pero ninguna partida acepta jugadores ahora.</translation>
    </message>
    <message>
        <source>No game found at %1: the machine answers, but nothing listens on port %2.</source>
        <translation>No se encontró ninguna partida en %1: el equipo responde, pero nada escucha en el puerto %2.</translation>
    </message>
    <message>
        <source>No game found at %1: nothing answered there.</source>
        <translation>No se encontró ninguna partida en %1: nada respondió allí.</translation>
    </message>
    <message>
        <source>No game found at %1: no machine has that name.</source>
        <translation>No se encontró ninguna partida en %1: ningún equipo tiene ese nombre.</translation>
    </message>
    <message>
        <source>No game found at %1.</source>
        <translation>No se encontró ninguna partida en %1.</translation>
    </message>
    <message>
        <source>Created a new game.</source>
        <translation>Partida nueva creada.</translation>
    </message>
    <message>
        <source>Failed to create game.</source>
        <translation>No se pudo crear la partida.</translation>
    </message>
    <message>
        <source>Failed to create player.</source>
        <translation>No se pudo crear el jugador.</translation>
    </message>
    <message>
        <source>Connected to %1</source>
        <translation>Conectado a %1</translation>
    </message>
    <message>
        <source>Failed to join game.</source>
        <translation>No se pudo entrar en la partida.</translation>
    </message>
</context>
<context>
    <name>pm::netui::FrmGame</name>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Key %1</source>
        <translation>Tecla %1</translation>
    </message>
    <message>
        <source>Peltermesh - Paused</source>
        <translation>Peltermesh – en pausa</translation>
    </message>
    <message>
        <source>Attack %1</source>
        <translation>Atacar a %1</translation>
    </message>
    <message>
        <source>Attack</source>
        <translation>Atacar</translation>
    </message>
    <message>
        <source>Double-click to send a private message to %1</source>
        <translation>Doble clic para enviar un mensaje privado a %1</translation>
    </message>
</context>
<context>
    <name>pm::netui::FrmMain</name>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Your name:</source>
        <translation>Tu nombre:</translation>
    </message>
    <message>
        <source>Your name</source>
        <translation>Tu nombre</translation>
    </message>
    <message>
        <source>Your avatar</source>
        <translation>Tu avatar</translation>
    </message>
    <message>
        <source>Previous avatar</source>
        <translation>Avatar anterior</translation>
    </message>
    <message>
        <source>Next avatar</source>
        <translation>Avatar siguiente</translation>
    </message>
    <message>
        <source>Player IP</source>
        <translation>IP del jugador</translation>
    </message>
    <message>
        <source>This is your IP-Address</source>
        <translation>Esta es tu dirección IP</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Also: %1</source>
        <translation>También: %1</translation>
    </message>
</context>
<context>
    <name>pm::netui::FrmPrivateMessage</name>
    <message>
        <source>Private message</source>
        <translation>Mensaje privado</translation>
    </message>
    <message>
        <source>Enter your private message:</source>
        <translation>Escribe tu mensaje privado:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>pm::netui::FrmServer</name>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Interval</source>
        <translation>Ritmo</translation>
    </message>
    <message>
        <source>Difficulty</source>
        <translation>Nivel</translation>
    </message>
    <message>
        <source>Time limit</source>
        <translation>Tiempo</translation>
    </message>
    <message>
        <source>Score limit</source>
        <translation>Límite de puntos</translation>
    </message>
    <message>
        <source>Players</source>
        <translation>Jugadores</translation>
    </message>
    <message>
        <source>Start game</source>
        <translation>Jugar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Double click on a player to kick him or her from the game.</source>
        <translation>Haz doble clic en un jugador para expulsarlo de la partida.</translation>
    </message>
    <message>
        <source>Are you sure you want to kick %1?</source>
        <translation>¿Seguro que quieres expulsar a %1?</translation>
    </message>
</context>
<context>
    <name>pm::netui::MeshContext</name>
    <message>
        <source>Open router port</source>
        <translation>Abrir puerto del router</translation>
    </message>
</context>
<context>
    <name>pm::netui::NetSniper</name>
    <message>
        <source>%1 killed you.</source>
        <translation>%1 te ha eliminado.</translation>
    </message>
    <message>
        <source>%1 failed to kill you.</source>
        <translation>%1 no ha logrado eliminarte.</translation>
    </message>
</context>
<context>
    <name>pm::netui::PlayerPaths</name>
    <message>
        <source>Linked directly</source>
        <translation>Conectado directamente</translation>
    </message>
    <message>
        <source>Through the host</source>
        <translation>A través del anfitrión</translation>
    </message>
    <message>
        <source>Linked directly, through both routers</source>
        <translation>Conectado directamente, a través de ambos routers</translation>
    </message>
</context>
<context>
    <name>pm::netui::RouterLine</name>
    <message>
        <source>Players on the Internet can join you at %1.</source>
        <translation>Los jugadores de Internet pueden unirse a ti en %1.</translation>
    </message>
    <message>
        <source>Players on the Internet can join you at %1 again.</source>
        <translation>Los jugadores de Internet pueden volver a unirse a ti en %1.</translation>
    </message>
    <message>
        <source>You are behind your provider&apos;s NAT: players on the Internet cannot join you here, only a game hosted by a player they can reach.</source>
        <translation>Estás detrás del NAT de tu proveedor: los jugadores de Internet no pueden unirse a ti aquí, solo a una partida creada por un jugador al que puedan llegar.</translation>
    </message>
    <message>
        <source>You are behind your provider&apos;s NAT: players on the Internet can join you only over IPv6, at %1.</source>
        <translation>Estás detrás del NAT de tu proveedor: los jugadores de Internet solo pueden unirse a ti por IPv6, en %1.</translation>
    </message>
    <message>
        <source>Your router is behind another NAT: players on the Internet can join you only if both forward port %1 to you.</source>
        <translation>Tu router está detrás de otro NAT: los jugadores de Internet solo pueden unirse a ti si ambos redirigen el puerto %1 hacia ti.</translation>
    </message>
    <message>
        <source>Your router did not open port %1: players on the Internet need it forwarded.</source>
        <translation>Tu router no abrió el puerto %1: los jugadores de Internet necesitan que esté redirigido.</translation>
    </message>
    <message>
        <source>Over IPv6, players on the Internet can join you at %1.</source>
        <translation>Por IPv6, los jugadores de Internet pueden unirse a ti en %1.</translation>
    </message>
    <message>
        <source>Your router no longer forwards port %1: players on the Internet cannot join you until it does again.</source>
        <translation>Tu router ya no redirige el puerto %1: los jugadores de Internet no podrán unirse a ti hasta que vuelva a hacerlo.</translation>
    </message>
    <message>
        <source>Checked: a player on the Internet joined you at %1.</source>
        <translation>Comprobado: un jugador de Internet se unió a ti en %1.</translation>
    </message>
</context>
<context>
    <name>pm::solo::FrmGame</name>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>You</source>
        <translation>Tú</translation>
    </message>
    <message>
        <source>Computer</source>
        <translation>Ordenador</translation>
    </message>
    <message>
        <source>Pelterbox - Paused</source>
        <translation>Pelterbox – en pausa</translation>
    </message>
</context>
<context>
    <name>pm::solo::FrmMain</name>
    <message>
        <source>Minimize</source>
        <translation>Minimizar</translation>
    </message>
    <message>
        <source>Set your preferences</source>
        <translation>Tus preferencias</translation>
    </message>
    <message>
        <source>Interval</source>
        <translation>Ritmo</translation>
    </message>
    <message>
        <source>Difficulty</source>
        <translation>Nivel</translation>
    </message>
    <message>
        <source>Time limit</source>
        <translation>Tiempo</translation>
    </message>
    <message>
        <source>Score limit</source>
        <translation>Límite de puntos</translation>
    </message>
    <message>
        <source>Start game</source>
        <translation>Jugar</translation>
    </message>
</context>
<context>
    <name>pm::solo::SoloMatch</name>
    <message>
        <source>You reached the score limit.</source>
        <translation>Has alcanzado el límite de puntos.</translation>
    </message>
    <message>
        <source>The computer reached the score limit.</source>
        <translation>El ordenador ha alcanzado el límite de puntos.</translation>
    </message>
    <message>
        <source>The time limit has been reached.</source>
        <translation>Se ha acabado el tiempo.</translation>
    </message>
</context>
</TS>
