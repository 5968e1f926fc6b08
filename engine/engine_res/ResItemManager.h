#pragma once
// The resource cache's tables: items by id (each with its object once loaded) and ids by name.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine_res/ResObject.h"

struct ResItem {
    std::unique_ptr<ResObject> object;
    int64_t id = 0;
    std::string name;
};

class ResItemManager {
public:
    virtual ~ResItemManager();

    // False for id 0. Maps the name to the id (a later entry of a name replaces the id) and inserts the
    // item unless one with that id exists. The object is taken only when the item is inserted.
    bool add(int64_t id, const std::string& name, std::unique_ptr<ResObject>&& object);
    // Deletes every object, animations first, and empties both tables.
    void clear();

    ResItem* find(int64_t id);
    // The item a name maps to, or null (unknown name, id 0 or an id without item).
    ResItem* findByName(const std::string& name);

    // Stores an object into an existing item, or removes it (null); keeps the loaded count.
    void setObject(ResItem& item, std::unique_ptr<ResObject> object);

    std::map<int64_t, ResItem>& items() { return items_; }
    int loadedCount() const { return loaded_; }

private:
    std::map<int64_t, ResItem> items_;
    std::map<std::string, int64_t> names_;
    int loaded_ = 0;
};
