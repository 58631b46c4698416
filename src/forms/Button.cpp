#include "forms/Button.h"

#include "forms/Form.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace pajak {

TButton::TButton(QWidget* parent) : QPushButton(parent) { setAutoDefault(false); }

void TButton::nextCheckState()
{
    if (modalResult_ != mrNone) {
        if (auto* form = qobject_cast<TForm*>(window())) form->setModalResult(modalResult_);
    }
    QPushButton::nextCheckState();
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TButton::paintEvent(QPaintEvent*)
{
    // The focus frame is drawn whenever the button has the focus, not only after the
    // keyboard moved it there: a button focused by a click or by a dialog's first showing
    // takes Enter and Space too.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (hasFocus()) option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    painter.drawControl(QStyle::CE_PushButton, option);
}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(false);
    setIconSize(QSize(24, 24));
}

void TSpeedButton::setGlyph(const QString& name)
{
    glyph_ = name;
    setIcon(QIcon(glyph(name)));
}

QPixmap TSpeedButton::glyph(const QString& name)
{
    QImage image(24, 24, QImage::Format_RGB888);
    image.fill(QColor(0xC0, 0xC0, 0xC0)); // the button face shows through the corners
    if (name == QLatin1String("cross")) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x80, 0x00, 0x00), 1));
        p.setBrush(QColor(0xE0, 0x10, 0x10));
        p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7.5, 7.5), QPointF(16.5, 16.5));
        p.drawLine(QPointF(16.5, 7.5), QPointF(7.5, 16.5));
    }
    return QPixmap::fromImage(image);
}

void TSpeedButton::paintEvent(QPaintEvent* event)
{
    // A raised bevel around the picture, whatever the style does with tool buttons.
    QToolButton::paintEvent(event);
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.setPen(isDown() ? palette().color(QPalette::Dark) : palette().color(QPalette::Light));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(isDown() ? palette().color(QPalette::Light) : palette().color(QPalette::Dark));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace pajak
