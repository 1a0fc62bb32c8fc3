// pbxicons FOLDER: writes the program's icon as FOLDER/NxN/apps/pbxprog.png at
// each size of the desktop's icon theme.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "app/qt/program_icon.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: pbxicons FOLDER\n");
        return 64;
    }
    for (int size : pbx::ProgramIconSizes) {
        const QString folder = QString("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        const QString file = folder + "/pbxprog.png";
        if (!QDir().mkpath(folder) || !pbx::ProgramIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "pbxicons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
