#pragma once
// `pajak-data report FILE.pdf`: renders the taxpayer report to a PDF without a window.
// It creates its own application object, so the caller must not have created one.

int reportCommand(int argc, char** argv);

// `pajak-data letterhead show | set KEY TEXT | unset KEY`: the office's letterhead on the
// report, kept in the data location. Makes its own application object as the report does.
int letterheadCommand(int argc, char** argv);
