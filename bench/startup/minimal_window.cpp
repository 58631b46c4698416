// The floor for start-up: the least a Qt Widgets program does to show one window. With
// "--text" the window also shows one line of text, so that the font set-up every window
// with text pays (fontconfig reads its configuration) is in the floor too.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(427, 350);
    if (argc > 1 && QByteArray(argv[1]) == "--text") (new QLabel(QStringLiteral("Data Master"), &window))->move(8, 4);
    window.show();
    return app.exec();
}
