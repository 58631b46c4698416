#pragma once
// Push and picture buttons of the windows.

#include <QPushButton>
#include <QToolButton>

namespace pajak {

// A push button that may carry a dialog result ("ModalResult" in the .ui). Pressing it sets
// its window's result before the button's own handler runs. Enter presses it only while it
// has the focus, as Space does; Enter in an edit box presses nothing.
class TButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(int ModalResult READ ModalResult WRITE setModalResult)
public:
    explicit TButton(QWidget* parent = nullptr);
    int ModalResult() const { return modalResult_; }
    void setModalResult(int result) { modalResult_ = result; }

protected:
    // Every click passes here before clicked() is emitted, whatever started it.
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int modalResult_ = 0;
};

// A picture button with a raised face that never takes the focus.
class TSpeedButton : public QToolButton {
    Q_OBJECT
    // The name of a picture drawn by the program itself (see glyph()).
    Q_PROPERTY(QString Glyph READ Glyph WRITE setGlyph)
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    QString Glyph() const { return glyph_; }
    void setGlyph(const QString& name);

    // "cross": a 24 x 24 red disc bearing a white X.
    static QPixmap glyph(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString glyph_;
};

} // namespace pajak
