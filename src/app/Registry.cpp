/*
 * Makes and deletes the program's windows through the global pointers Form1 to Form11, where a
 * null pointer means not made yet. Start-up can make all at once, or three first and the rest
 * after the main window's first paint. Both ways share make(), which skips a window that exists,
 * so calls may overlap or repeat.
 */
#include "app/Registry.h"

#include "app/Unit1.h"
#include "app/Unit10.h"
#include "records/Unit2.h"
#include "records/Unit3.h"
#include "records/Unit4.h"
#include "records/Unit5.h"
#include "records/Unit6.h"
#include "records/Unit7.h"
#include "records/Unit8.h"
#include "records/Unit9.h"
#include "report/Unit11.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {

template <typename T>
void make(T*& form)
{
    // The pointer is set only after the constructor returns, so a window that throws stays null.
    if (!form) form = new T;
}

template <typename T>
void destroy(T*& form)
{
    delete form;
    form = nullptr;
}

} // namespace

QWidget* createForms()
{
    try {
        make(Form1);
        make(Form2);
        make(Form3);
        make(Form4);
        make(Form5);
        make(Form6);
        make(Form7);
        make(Form8);
        make(Form9);
        make(Form10);
        make(Form11);
    } catch (...) {
        // Works on a half-made set, since deleting a null pointer does nothing.
        destroyForms();
        throw;
    }
    return Form1;
}

QWidget* createStartForms()
{
    try {
        make(Form1);
        make(Form4);
        make(Form5);
    } catch (...) {
        destroyForms();
        throw;
    }
    return Form1;
}

// Nothing is undone on an error here: the windows made so far stay, and the next call resumes at
// the first null pointer.
void createRemainingForms()
{
    make(Form2);
    make(Form3);
    make(Form6);
    make(Form7);
    make(Form8);
    make(Form9);
    make(Form10);
    make(Form11);
}

namespace {

// Waits for the main window's first paint, then lets the event loop finish it (the window
// reaches the screen) before the remaining windows are made.
class AfterFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // Later paints must not queue the creation again.
            watched->removeEventFilter(this);
            QTimer::singleShot(0, [] { createRemainingForms(); });
            // Not a plain delete, because this object's own method is still running.
            deleteLater();
        }
        // False lets the paint go on to the window.
        return false;
    }
};

} // namespace

void createFormsAfterFirstPaint(QWidget* mainWindow) { mainWindow->installEventFilter(new AfterFirstPaint(mainWindow)); }

void destroyForms()
{
    // Reverse of the order in createForms().
    destroy(Form11);
    destroy(Form10);
    destroy(Form9);
    destroy(Form8);
    destroy(Form7);
    destroy(Form6);
    destroy(Form5);
    destroy(Form4);
    destroy(Form3);
    destroy(Form2);
    destroy(Form1);
}
