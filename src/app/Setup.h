#pragma once
// What a newcomer needs to hear when the program cannot start because its data location
// has not been set up yet.

#include <QString>

// On the first start of a new user (no alias file at all), sets the default data location up
// as `pajak-data init` does. Anything else that is missing or broken is left to start-up to
// report: an alias file without "ZR", or a "ZR" that points at nothing, is somebody's setting.
void setUpOnFirstStart();

// When alias "ZR" is not defined, or its directory or one of the table files is missing,
// the sentence that names the command setting the location up; otherwise empty.
QString setupAdvice();

// Throws EDBEngineError when the table files of alias "ZR" lie on a network share, where two
// desks could damage them (data/files/NetworkShare.h).
void refuseNetworkShareAtStart();

// Thrown out of start-up when the person at the desk left the sign-in dialog ("Keluar" or
// its close box): the program then ends, with exit status 0, before any window is shown.
struct LeftAtSignIn {};

// When the data location asks for sign-in, shows the sign-in dialog and returns once a user
// signed in (then named in the main window's title); throws LeftAtSignIn when nobody did.
// Without the setting, returns at once. Throws EDBEngineError when the setting cannot be read.
void signInWhenAsked();
