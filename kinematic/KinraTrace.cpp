#include "KinraTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace kinra {

bool TraceEnabled()
{
    return std::getenv("VESTREL_TRACE") != nullptr;
}

void TraceOut(const char* format, ...)
{
    if (!TraceEnabled())
        return;
    std::fputs("Kinradll: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

}  // namespace kinra
