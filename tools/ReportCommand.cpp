#include "ReportCommand.h"

#include <cstdio>

int reportCommand(int, char**)
{
    std::fprintf(stderr, "pajak-data: report: not available yet\n");
    return 1;
}
