/*
 * Passes the short-read messages of the header's templates on to platformLog.
 */
#include "engine_util/BigEndian.h"

#include "engine_util/PlatformServices.h"

void be::logShortRead(const char* what) {
    if (what) platformLog("%s: read past the end of the data\n", what);
}
