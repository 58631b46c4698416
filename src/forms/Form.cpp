#include "forms/Form.h"

#include "forms/Button.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcut>
#include <QStyleOptionMenuItem>

#include <algorithm>

#if defined(PAJAK_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstring>
#endif

namespace pajak {

namespace {
// The window definition's own property: left, top, outer width and height.
const char* const kDesigned = "DesignedGeometry";

// The screen a window whose frame is `frame` opens on: the one holding most of it.
QScreen* screenOf(const QRect& frame, const QWidget* window)
{
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(frame);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (best) return best;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

// Keeps a window's frame at its designed place and outer size. The window manager tells the
// frame's extent only after the window is mapped, so the client size is corrected when it
// becomes known, once per showing; what the operator then does with the window is theirs.
// Where the designed place would put part of the window off its screen (a laptop's 1366 x
// 768, a display scaled to 150%), the window moves the least distance that brings it wholly
// onto the screen's available area; its size stays as designed.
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
            if (!fitted_ && !busy_) fit(window);
            break;
        default: break;
        }
        return false;
    }

private:
    void fit(QWidget* window)
    {
        const QRect designed = window->property(kDesigned).toRect();
        if (designed.isNull()) return;
        const QSize frameExtra = window->frameGeometry().size() - window->geometry().size();
        const bool frameKnown = !frameExtra.isEmpty(); // not before the window manager tells it
        const QPoint at = placeOnScreen(designed, screenOf(designed, window)->availableGeometry());
        busy_ = true;
        if (frameKnown) window->resize(designed.size() - frameExtra);
        if (window->pos() != at) window->move(at);
        busy_ = false;
        fitted_ = frameKnown;
    }

    bool fitted_ = false;
    bool busy_ = false;
};
// The text a box of a window's definition starts from (its "PresetText" property: the tax
// amount's "0"). A click into a box that still holds only that selects it, as Tab does, so
// that what is typed replaces it instead of going on from it ("0250.000").
const char* const kPreset = "PresetText";

class PresetSelector : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A hand on a mouse slides a little while the button is down: the box would take
        // that for a drag and move the cursor before the "0" ("250.0000"). Until the button
        // comes up, the box gets no move of the press it did not get.
        if (event->type() == QEvent::MouseMove) return pressTaken_;
        if (event->type() == QEvent::MouseButtonRelease) pressTaken_ = false;
        if (event->type() != QEvent::MouseButtonPress) return false;
        auto* edit = static_cast<QLineEdit*>(watched);
        const auto* press = static_cast<QMouseEvent*>(event);
        const QString preset = edit->property(kPreset).toString();
        if (press->button() != Qt::LeftButton || preset.isEmpty() || edit->text() != preset) return false;
        // The press has given the box the focus already; it would also place the cursor and
        // drop any selection, so the box does not get it.
        edit->selectAll();
        pressTaken_ = true;
        return true;
    }

private:
    bool pressTaken_ = false;
};

void selectPresetsOnClick(QWidget* window)
{
    for (auto* edit : window->findChildren<QLineEdit*>()) {
        if (edit->property(kPreset).isValid()) edit->installEventFilter(new PresetSelector(edit));
    }
}

// The desktop styles draw a menu title highlighted only while its menu is open (or under the
// mouse), so the bar's keyboard mode (F10, Alt) showed nothing of where the arrows stood.
// While the bar has the keyboard, the title it stands on is drawn as an open menu's is.
class MenuBarKeysStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuBarItem && item && widget && widget->hasFocus() && (item->state & State_Selected)
            && !(item->state & State_Sunken)) {
            QStyleOptionMenuItem shown = *item;
            shown.state |= State_Sunken;
            QProxyStyle::drawControl(element, &shown, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

#if defined(PAJAK_HAVE_XCB) && QT_CONFIG(xcb)
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}
#endif

// Qt puts the application's name in the title bar of a window whose title is empty. Under
// X11 the window's name properties are emptied again once Qt has set them.
void keepTitleEmpty(QWidget* window)
{
#if defined(PAJAK_HAVE_XCB) && QT_CONFIG(xcb)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    const auto id = xcb_window_t(window->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_ICON_NAME, XCB_ATOM_STRING, 8, 0, "");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    for (const char* property : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
        const xcb_atom_t name = atom(connection, property);
        if (name != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, name, utf8, 8, 0, "");
    }
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}

} // namespace

QPoint placeOnScreen(const QRect& frame, const QRect& available)
{
    // Each axis alone: back from the far edge first, so that a window larger than the screen
    // keeps its title bar and left edge on it.
    const auto axis = [](int start, int length, int from, int size) {
        if (start + length > from + size) start = from + size - length;
        return std::max(start, from);
    };
    return {axis(frame.x(), frame.width(), available.x(), available.width()),
            axis(frame.y(), frame.height(), available.y(), available.height())};
}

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
        if (!label->wordWrap() && needed > label->width()) label->resize(needed, label->height());
    }
}

void applyDesignedGeometry(QWidget* window)
{
    const QRect r = window->property(kDesigned).toRect();
    if (!r.isNull()) setDesignedGeometry(window, r.x(), r.y(), r.width(), r.height());
}

TForm::TForm(QWidget* parent) : QDialog(parent)
{
    applyWindowDefaults(this);
    setSizeGripEnabled(false);
}

int TForm::ShowModal()
{
    modalResult_ = mrNone;
    exec();
    // The wait can also end without a result, when the application terminates.
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    return modalResult_;
}

void TForm::setModalResult(int result) { modalResult_ = result; }

void TForm::Close()
{
    modalResult_ = mrCancel;
    QDialog::done(mrCancel);
}

void TForm::reject() { Close(); }

void TForm::finishSetup()
{
    applyDesignedGeometry(this);
    selectPresetsOnClick(this);
    bindButtonResults();
}

void TForm::bindButtonResults()
{
    // Connected after setupUi, so this runs after the button's own handler.
    for (auto* button : findChildren<TButton*>()) {
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (modalResult_ != mrNone && isVisible()) QDialog::done(modalResult_);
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
    // Every showing starts where the first one did, at the first control in tab order: the
    // focus left where the last showing ended (often the button that closed it) would take
    // the first keys typed.
    if (QWidget* last = focusWidget()) last->clearFocus();
    // A box shows the start of its text: a long name set into it would show its end, from
    // where setting it left the cursor. The box the focus reaches selects its text as Tab does.
    for (auto* edit : findChildren<QLineEdit*>()) edit->setCursorPosition(0);
    QDialog::showEvent(event);
    if (windowTitle().isEmpty()) keepTitleEmpty(this);
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) { applyWindowDefaults(this); }

void TMainForm::finishSetup()
{
    applyDesignedGeometry(this);
    // The captions carry no accelerator letters, so the keyboard reaches the menus through
    // the bar's own keyboard mode: Alt alone enters it, and F10 does the same.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, &TMainForm::toggleMenuBarKeys);
    if (QMenuBar* bar = qobject_cast<QMenuBar*>(menuWidget())) {
        auto* style = new MenuBarKeysStyle;
        style->setParent(bar);
        bar->setStyle(style);
    }
}

void TMainForm::toggleMenuBarKeys()
{
    auto* bar = qobject_cast<QMenuBar*>(menuWidget());
    if (!bar || !bar->isVisible()) return;
    // The bar watches its window for Alt pressed and released alone and has no public call
    // for its keyboard mode; the same two events take the same path, with its arrows, Enter
    // and Esc. (A key event of Alt itself reports Alt as held when built without it.)
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &release);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (auto* app = TApplication::instance()) app->Terminate();
}

} // namespace pajak
