#pragma once
#include <QString>
#include <QStringList>

// pajak-data signin on|off|show: whether the program asks for a user name and password before
// its main window. On is refused while no user of the register has a password.
int signinCommand(const QString& alias, const QStringList& args);
