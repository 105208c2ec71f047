// artgen OUTDIR: regenerates every picture, avatar strip, cursor and sound
// below OUTDIR (normally the repository's assets/ folder).
#include "artgen.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: artgen OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (const char* sub : {"pictures", "avatars", "cursors", "sounds", "icons"}) {
        if (!out.mkpath(sub)) {
            std::fprintf(stderr, "artgen: cannot create %s\n", sub);
            return 1;
        }
    }
    const bool ok = artgen::writePictures(out.filePath("pictures"), out.filePath("cursors"))
        && artgen::writeAvatars(out.filePath("avatars")) && artgen::writeSounds(out.filePath("sounds"))
        && artgen::writeThemeIcons(out.filePath("icons"));
    return ok ? 0 : 1;
}
