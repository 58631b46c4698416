// The floor for start-up: the least a Qt Widgets program does to show one window.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(427, 350);
    window.show();
    return app.exec();
}
