// pbxprog: the desktop program.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("RI-RID/ARU/ZIV uravuz ovidodu");
    window.show();
    return QApplication::exec();
}
