// The scripts' text object: a text block that keeps the source text appended to it and is laid out with
// the UI font. Game thread only.
#pragma once

#include "gui/stringexcerpt.h"

class StringObject : public StringExcerpt {
public:
    StringObject() = default;
    ~StringObject() override = default;
};
