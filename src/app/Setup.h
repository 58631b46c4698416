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
