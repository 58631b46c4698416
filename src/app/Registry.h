#pragma once
// The window registry: every window of the program, created once each in a fixed order and
// reached through its global reference (Form1 ... Form11).

class QWidget;

// Creates the eleven windows, hidden, in registry order, setting each reference as soon as
// its window exists. A window that owns a table view opens it while it is created, so an
// error stops the creation there; the windows already made are destroyed and the error is
// passed on. Returns the main window.
QWidget* createForms();

// What start-up makes before the main window shows: the main window and the two windows
// whose views open both table files with their designed fields (Form4 over tUser.db, Form5
// over tWajibPajak.db), in registry order, each view opened as in createForms(). A location
// that cannot be opened (no alias, a missing, damaged, locked or refused table file, a table
// without a designed field) is reported by them with the same error, before any window
// shows. Returns the main window.
QWidget* createStartForms();
// The rest, made in registry order once the main window has painted for the first time, or
// by the first command of its menu if that comes sooner: the two lists (Form2, Form3), whose
// views read the same table files with every field, the entry dialogs and the exit
// confirmation (Form6 to Form10), which own no view, and the report window (Form11), whose
// view reads the taxpayers' file and which reads the letterhead's settings (an error there
// never stopped the start). createRemainingForms() makes those not made yet.
void createFormsAfterFirstPaint(QWidget* mainWindow);
void createRemainingForms();

// Destroys the windows (and with them their views) and clears the references.
void destroyForms();
