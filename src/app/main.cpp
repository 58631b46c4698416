// Pajak: the tax service office's users and taxpayers.

#include "app/Registry.h"
#include "data/Process.h"
#include "forms/Application.h"

int main(int argc, char** argv)
{
    pajak::process::disableCoreDumps();
    pajak::TApplication app(argc, argv);
    const int status = app.Run(createForms);
    destroyForms();
    return status;
}
