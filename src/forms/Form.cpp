#include "forms/Form.h"

#include "forms/Button.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>

namespace pajak {

namespace {
// The window definition's own property: left, top, outer width and height.
const char* const kDesigned = "DesignedGeometry";

// Keeps a window's frame at its designed place and outer size. The window manager tells the
// frame's extent only after the window is mapped, so the client size is corrected when it
// becomes known, once per showing; what the operator then does with the window is theirs.
class DesignedGeometryKeeper : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Show:
            fitted_ = false;
            fit(window);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (!fitted_ && !busy_)
                fit(window);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void fit(QWidget* window)
    {
        const QRect designed = window->property(kDesigned).toRect();
        const QSize frameExtra = window->frameGeometry().size() - window->geometry().size();
        if (designed.isNull() || frameExtra.isEmpty())
            return;  // no frame known yet (or none at all, as offscreen)
        busy_ = true;
        window->resize(designed.size() - frameExtra);
        window->move(designed.topLeft());
        busy_ = false;
        fitted_ = true;
    }

    bool fitted_ = false;
    bool busy_ = false;
};
} // namespace

void applyWindowDefaults(QWidget* window)
{
    window->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    window->setBackgroundRole(QPalette::Button);
    window->setAutoFillBackground(true);
}

void setDesignedGeometry(QWidget* window, int left, int top, int width, int height)
{
    static const QString keeperName = QStringLiteral("pajakDesignedGeometryKeeper");
    if (!window->findChild<QObject*>(keeperName, Qt::FindDirectChildrenOnly)) {
        auto* keeper = new DesignedGeometryKeeper(window);
        keeper->setObjectName(keeperName);
        window->installEventFilter(keeper);
    }
    window->setProperty(kDesigned, QRect(left, top, width, height));
    window->move(left, top);
    window->resize(width, height);
}

void autoSizeLabels(QWidget* window)
{
    // Labels grow with their text, so a face a little wider than the designed one never
    // cuts a caption short.
    for (auto* label : window->findChildren<QLabel*>()) {
        const int needed = label->sizeHint().width();
        if (!label->wordWrap() && needed > label->width())
            label->resize(needed, label->height());
    }
}

void applyDesignedGeometry(QWidget* window)
{
    const QRect r = window->property(kDesigned).toRect();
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
    // Measured at the first showing, not at start-up: measuring loads the label fonts, and
    // most windows are never shown in a session.
    if (!labelsSized_) {
        autoSizeLabels(this);
        labelsSized_ = true;
    }
    QDialog::showEvent(event);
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

} // namespace pajak
