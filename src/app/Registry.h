#pragma once
// The window registry: every window of the program, created once each in a fixed order and
// reached through its global reference (Form1 ... Form11).

class QWidget;

// Creates the eleven windows, hidden, in registry order, setting each reference as soon as
// its window exists. A window that owns a table view opens it while it is created, so an
// error stops the creation there; the windows already made are destroyed and the error is
// passed on. Returns the main window.
QWidget* createForms();

// What start-up makes before the main window shows: the main window and every window that
// owns a table view (Form1 to Form5, Form11), in registry order, each view opened as in
// createForms(), so that a location that cannot be opened is reported as before, by the
// same view. Returns the main window.
QWidget* createStartForms();
// The entry dialogs and the exit confirmation (Form6 to Form10), which own no view: made
// once the main window has painted for the first time, or on the first command of its menu
// if that comes sooner. Makes those not made yet.
void createFormsAfterFirstPaint(QWidget* mainWindow);
void createRemainingForms();

// Destroys the windows (and with them their views) and clears the references.
void destroyForms();
