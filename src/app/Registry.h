#pragma once
// The window registry: every window of the program, created once each at start-up in a
// fixed order and reached through its global reference (Form1 ... Form11).

class QWidget;

// Creates the eleven windows, hidden, in registry order, setting each reference as soon as
// its window exists. A window that owns a table view opens it while it is created, so an
// error stops the creation there; the windows already made are destroyed and the error is
// passed on. Returns the main window.
QWidget* createForms();
// Destroys the windows (and with them their views) and clears the references.
void destroyForms();
