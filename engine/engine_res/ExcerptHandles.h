#pragma once
// How the map reader hands its handle elements to the game: the game installs a registry that takes
// them as script handles and releases them when the map goes.

#include <cstdint>
#include <memory>

class ResExcerpt;

class ExcerptHandleRegistry {
public:
    virtual ~ExcerptHandleRegistry();
    // Takes the excerpt as the script handle value (the game's registerHandle).
    virtual void registerHandle(int64_t value, std::unique_ptr<ResExcerpt> excerpt) = 0;
    // Gives a handle back (the game's ReleaseCObject); the game destroys it at its next frame.
    virtual void releaseHandle(int64_t value) = 0;
};

// Installs the registry (null removes it). Without one, maps keep their handle elements themselves.
void setExcerptHandleRegistry(ExcerptHandleRegistry* registry);
ExcerptHandleRegistry* getExcerptHandleRegistry();
