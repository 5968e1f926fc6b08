#pragma once
// The table of resource types by file extension. The manager picks a reader from it for every load by
// extension; a type registered here is loaded by every path of the manager.

#include <memory>
#include <string>

#include "engine_res/ResObject.h"

struct ResourceType {
    // Makes an empty object that then loads from the file's stream.
    std::unique_ptr<ResObject> (*create)() = nullptr;
    // Kept in the cache under its id when the id is registered (images, animations); maps are not.
    bool cached = true;
    // Loaded with its file name (maps load without one).
    bool named = true;
};

// Registers or replaces the type of a 4-character extension such as ".dt1".
void registerResourceType(const std::string& extension, const ResourceType& type);
// The type of a name's extension (its last 4 characters), or null: names shorter than 5 characters
// and unknown extensions have none.
const ResourceType* resourceTypeOf(const std::string& name);
