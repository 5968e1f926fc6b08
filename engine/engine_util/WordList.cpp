/*
 * Walks the strstr matches and accepts one bounded by blanks or the list's ends, so "ab" is not
 * found in "abc".
 */
#include "engine_util/WordList.h"

#include <cstring>

bool listHasWord(const char* list, const char* word) {
    if (!list || !word || !*word) return false;
    const size_t n = std::strlen(word);
    for (const char* p = list; (p = std::strstr(p, word)) != nullptr; p += n) {
        // The first test keeps p[-1] inside the list; p[n] is at worst the terminator.
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    }
    return false;
}
