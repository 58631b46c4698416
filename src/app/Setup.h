#pragma once
// What a newcomer needs to hear when the program cannot start because its data location
// has not been set up yet.

#include <QString>

// When alias "ZR" is not defined, or its directory or one of the table files is missing,
// the sentence that names the command setting the location up; otherwise empty.
QString setupAdvice();
