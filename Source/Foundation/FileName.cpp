/*
 * Vets a name by its text alone: rejects null, empty, rooted or colon-bearing names, then tests
 * each component between separators.
 */
#include "Foundation/FileName.h"

#include <cstring>

bool IsContainedName(const char* name)
{
    if (!name || !*name)
        return false;
    if (name[0] == '\\' || name[0] == '/' || std::strchr(name, ':'))
        return false;
    const char* start = name;
    for (const char* c = name;; ++c) {
        if (*c == '\\' || *c == '/' || *c == 0) {
            // Only a component of exactly two dots fails, so "a..b" and "..." pass.
            if (c - start == 2 && start[0] == '.' && start[1] == '.')
                return false;
            if (*c == 0)
                return true;
            start = c + 1;
        }
    }
}
