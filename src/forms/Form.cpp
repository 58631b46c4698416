#include "forms/Form.h"

#include "forms/Button.h"

#include <QCloseEvent>
#include <QFont>
#include <QTimer>

namespace pajak {

namespace {
const char* const kDesigned = "pajakDesignedGeometry";

// The window manager reports the frame only once the window is mapped; the client size is
// then corrected so that the outer size is the designed one.
void fitFrameToDesign(QWidget* window)
{
    const QRect designed = window->property(kDesigned).toRect();
    if (designed.isNull())
        return;
    const QSize frameExtra = window->frameGeometry().size() - window->geometry().size();
    const QSize client = designed.size() - frameExtra;
    if (window->size() != client)
        window->resize(client);
    if (window->frameGeometry().topLeft() != designed.topLeft())
        window->move(designed.topLeft());
}
} // namespace

void applyWindowDefaults(QWidget* window)
{
    window->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    window->setBackgroundRole(QPalette::Button);
    window->setAutoFillBackground(true);
}

void setDesignedGeometry(QWidget* window, int left, int top, int width, int height)
{
    window->setProperty(kDesigned, QRect(left, top, width, height));
    window->move(left, top);
    window->resize(width, height);
}

void applyDesignedGeometry(QWidget* window)
{
    const QRect r = window->property("DesignedGeometry").toRect();
    if (!r.isNull())
        setDesignedGeometry(window, r.x(), r.y(), r.width(), r.height());
}

TForm::TForm(QWidget* parent)
    : QDialog(parent)
{
    applyWindowDefaults(this);
    setSizeGripEnabled(false);
}

int TForm::ShowModal()
{
    modalResult_ = mrNone;
    exec();
    // The wait can also end without a result, when the application terminates.
    if (modalResult_ == mrNone)
        modalResult_ = mrCancel;
    return modalResult_;
}

void TForm::setModalResult(int result)
{
    modalResult_ = result;
}

void TForm::Close()
{
    modalResult_ = mrCancel;
    QDialog::done(mrCancel);
}

void TForm::reject()
{
    Close();
}

void TForm::finishSetup()
{
    applyDesignedGeometry(this);
    bindButtonResults();
}

void TForm::bindButtonResults()
{
    // Connected after setupUi, so this runs after the button's own handler.
    for (auto* button : findChildren<TButton*>()) {
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (modalResult_ != mrNone && isVisible())
                QDialog::done(modalResult_);
        });
    }
}

void TForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fitFrameToDesign(this);
    QTimer::singleShot(0, this, [this] { fitFrameToDesign(this); });
}

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent)
{
    applyWindowDefaults(this);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (auto* app = TApplication::instance())
        app->Terminate();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    fitFrameToDesign(this);
    QTimer::singleShot(0, this, [this] { fitFrameToDesign(this); });
}

} // namespace pajak
