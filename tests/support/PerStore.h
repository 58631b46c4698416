#pragma once
// A case that runs once per store, its rows from places::driverRows(): PLACE(name) makes the
// place of the current row and fails the case when it could not be had (a server that did
// not start, say).

#include "Places.h"

#define PLACE(name)                                                                                                                        \
    QFETCH(QString, driver);                                                                                                               \
    auto name##_owner = places::make(driver);                                                                                              \
    QVERIFY2(name##_owner->ok(), qPrintable(name##_owner->error()));                                                                       \
    [[maybe_unused]] places::Place& name = *name##_owner
