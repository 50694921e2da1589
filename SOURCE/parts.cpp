// NOT YET BUILT: the first and second part of the test come with the test
// sequence work. Until then both parts stop at once, changing nothing.
#include "centrio.h"

void RunFirstPart(const char*, char*, char*) {}

void RunSecondPart(const char* arg, const char*, char*, char*) { DecodeResults(static_cast<uint8_t>(arg[0])); }
