#pragma once
// The window base classes. Every window opens at its designed place with its designed outer
// size, in the window font. TForm is shown modally and ends with a dialog result.

#include "forms/Application.h"

#include <QDialog>
#include <QMainWindow>

namespace pajak {

// Common window settings, shared by the main window and the modal windows.
void applyWindowDefaults(QWidget* window);
// Where a window with the outer rectangle `frame` stands on a screen whose available area is
// `available`: where it is when it fits; otherwise moved the least distance that brings it
// wholly onto the area (to its top left corner when it is larger than the area).
QPoint placeOnScreen(const QRect& frame, const QRect& available);
// Places `window` so that its frame stands at left, top with the given outer size; shown on
// a screen too small for that, it stands where placeOnScreen() puts it.
void setDesignedGeometry(QWidget* window, int left, int top, int width, int height);
// The same from the window's "DesignedGeometry" property, when its definition sets one.
void applyDesignedGeometry(QWidget* window);
// Widens every label of `window` that is narrower than its text.
void autoSizeLabels(QWidget* window);

class TForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int ModalResult READ ModalResult WRITE setModalResult)
public:
    explicit TForm(QWidget* parent = nullptr);

    // Sets the result to mrNone, shows the window modally and returns the result with which
    // it closed. The result stays readable until the next showing.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    // Setting a result other than mrNone closes a modal window once the running handler returns.
    void setModalResult(int result);
    // Closes the window; a modal window ends with mrCancel.
    void Close();

    // The close box and Esc end with mrCancel.
    void reject() override;

protected:
    // Applies the designed geometry (the "DesignedGeometry" property of the .ui: left, top,
    // outer width and height), lets a click into a box still holding its preset (the
    // "PresetText" property of a QLineEdit in the .ui) select it, and binds the buttons'
    // results. Call after setupUi.
    void finishSetup();
    // Binds every push button carrying a "ModalResult" property (set in the .ui): pressing it
    // sets the window's result before its handler runs, and the window closes after the
    // handler returns. Call at the end of the constructor, after setupUi.
    void bindButtonResults();
    void showEvent(QShowEvent* event) override;

private:
    int modalResult_ = mrNone;
    bool labelsSized_ = false;
};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);

protected:
    // Applies the designed geometry and lets F10 reach the menu bar. Call after setupUi.
    void finishSetup();
    // Closing the main window ends the program at once.
    void closeEvent(QCloseEvent* event) override;

private:
    // Enters (or leaves) the menu bar's keyboard mode, as Alt pressed and released alone does.
    void toggleMenuBarKeys();
};

} // namespace pajak
