#pragma once
// What the network program's panels share beyond the common title strip.

class QLineEdit;

namespace pm {
class Panel;
}

namespace pm::netui {

// The network panels carry their icon a pixel higher, their caption a
// little tighter ("Peltermesh" in bold is wider than the strip beside the
// icon leaves at the panel font), and buttons that look disabled when they
// are. Call it once the panel's controls exist.
void dressMeshPanel(Panel& panel);

class MeshContext;
// The chat send button of the lobby and the match panel: the line goes to
// everybody else, "You: " + text shows here, and the input is ready again.
void sendChatInput(MeshContext& ctx, QLineEdit* input);

} // namespace pm::netui
