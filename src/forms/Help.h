#pragma once
// "Panduan": the user guide (docs/panduan.md, built to HTML beside the program) in a window of
// its own, and F1, which opens it at the part about the window in front. The key is one filter
// over the whole application, so that no window needs code of its own for it; the guide's
// part for each window is looked up from the window's class or name.

#include <QString>

class QApplication;
class QTextBrowser;
class QWidget;

namespace pajak::help {

// The guide's HTML, found relative to the executable as the translations are
// (share/doc/pajak/panduan.html in the build tree and in any install prefix).
QString guideFile();

// The anchor of the guide's part about `window` (a heading's anchor, "menambah-wajib-pajak"),
// or the guide's start for a window the guide does not name. `focus`, the widget with the
// keyboard focus, picks a part within the window (the find bar's).
QString anchorFor(const QWidget* window, const QWidget* focus = nullptr);

// Shows "Panduan" at `anchor` (empty: at its start) and brings it to the front. Opened while
// a modal window waits, it is modal itself, so that it can be read and scrolled; from the
// main window it stays beside it.
void open(const QString& anchor);

// The window, once F1 or open() made it; nullptr before.
QWidget* window();
QTextBrowser* browser();

// F1 anywhere in `app` opens the guide at the window's part. Idempotent.
void installKey(QApplication& app);

} // namespace pajak::help
