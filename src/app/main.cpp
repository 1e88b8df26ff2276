// The window program. The main window arrives with its own module; until then this frame starts Qt and
// shows an empty window titled as the program.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Darvick(Kanorel)");
    QMainWindow window;
    window.setObjectName("FrmNomvar");
    window.setWindowTitle("Kanorel");
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
