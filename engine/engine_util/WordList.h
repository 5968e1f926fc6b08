#pragma once
// Lookup in space-separated word lists, such as the GL and EGL extension strings.

// True when the list holds word as a whole word; false for a null list or an empty word.
bool listHasWord(const char* list, const char* word);
