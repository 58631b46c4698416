#pragma once
// `pajak-data report FILE.pdf`: renders the taxpayer report to a PDF without a window.
// It creates its own application object, so the caller must not have created one.

int reportCommand(int argc, char** argv);
