// The resource cache: the id table, loading by id and by name, creation by extension, caching,
// synthetic ids and garbage collection.
#include <gmock/gmock.h>

#include "ResTestSupport.h"
#include "engine_res/GameImage.h"
#include "engine_res/ResourceTypes.h"
#include "engine_util/CInputStream.h"

using testres::ArchiveBuilder;
using testres::MapEntry;

namespace {

Bytes idTable(const std::vector<MapEntry>& entries) {
    return testres::makeResourceMap(entries);
}

}  // namespace

TEST_F(ResTest, IdTableMapsIdsToNames) {
    writeArchive(ArchiveBuilder()
                     .add("assets/resource_map", idTable({{10, "a.dt0"},
                                                          {11, "b.dt0"},
                                                          {12, "a.dt0"},
                                                          {10, "c.dt0"},
                                                          {13, std::string("d.dt0\0junk", 10)}}))
                     .add("a.dt0", imageDt0(10)));
    ResourceManager manager;
    // A later entry of a name re-maps it; both ids keep their items; a repeated id keeps its first item.
    const ResItem* a = manager.findItemByName("a.dt0");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id, 12);
    EXPECT_EQ(manager.findItemByName("c.dt0")->id, 10);
    EXPECT_EQ(manager.findItemByName("d.dt0")->id, 13);  // used up to the NUL
    EXPECT_EQ(manager.findItemByName("zzz.dt0"), nullptr);
    // Item 10 is still named "a.dt0", so it loads that file.
    EXPECT_NE(manager.getResource(10), nullptr);
    EXPECT_EQ(manager.loadedCount(), 1);
}

TEST_F(ResTest, IdTableWithCountZeroLeavesNothing) {
    writeArchive(ArchiveBuilder().add("assets/resource_map", idTable({})).add("a.dt0", imageDt0(10)));
    ResourceManager manager;
    EXPECT_EQ(manager.getResource(10), nullptr);
    EXPECT_EQ(manager.getResource(0), nullptr);
    EXPECT_EQ(manager.findItemByName("a.dt0"), nullptr);
}

// Damaged tables end at the first entry that is not there whole, keeping the entries before it.
TEST_F(ResTest, DamagedIdTablesEndEarly) {
    struct Case {
        const char* label;
        Bytes table;
        std::vector<int64_t> present;
    };
    Bytes huge = testres::makeResourceMap({{1, "a.dt0"}, {2, "b.dt0"}}, 0xffff);
    Bytes longName = testres::makeResourceMap({{1, "a.dt0"}, {2, "b.dt0", 0xfff0}});
    Bytes cut = idTable({{1, "a.dt0"}, {2, "b.dt0"}});
    cut.erase(cut.end() - 3, cut.end());
    std::vector<Case> cases = {{"count beyond the entries", huge, {1, 2}},
                               {"name length beyond the data", longName, {1}},
                               {"truncated last entry", cut, {1}},
                               {"one byte", {0x7f}, {}}};
    for (const Case& c : cases) {
        ResourceManager::destroyInstance();
        testres::writeFile(docDir / "assets/resource_map", c.table);
        ResourceManager manager;
        std::vector<int64_t> present;
        for (int64_t id : {1, 2}) {
            if (manager.findItemByName(id == 1 ? "a.dt0" : "b.dt0")) present.push_back(id);
        }
        EXPECT_EQ(present, c.present) << c.label;
    }
}

TEST_F(ResTest, GetResourceLoadsOnceAndCaches) {
    writeArchive(ArchiveBuilder()
                     .add("assets/resource_map", idTable({{7, "img/seven.dt0"}, {8, ""}, {9, "gone.dt0"}}))
                     .add("img/seven.dt0", imageDt0(7)));
    ResourceManager manager;
    EXPECT_EQ(manager.getById(7), nullptr);  // registered, not loaded
    ResObject* first = manager.getResource(7);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind(), kResKindImage);
    EXPECT_EQ(first->name(), "img/seven.dt0");
    EXPECT_EQ(manager.getResource(7), first);
    EXPECT_EQ(manager.getById(7), first);
    EXPECT_EQ(manager.getImageById(7), first);
    EXPECT_EQ(manager.getAnimById(7), nullptr);
    EXPECT_EQ(manager.loadedCount(), 1);
    EXPECT_EQ(manager.getResource(8), nullptr);   // empty name
    EXPECT_EQ(manager.getResource(9), nullptr);   // file missing
    EXPECT_EQ(manager.getResource(99), nullptr);  // not registered
}

TEST_F(ResTest, LoadIdByName) {
    writeArchive(ArchiveBuilder()
                     .add("assets/resource_map", idTable({{20, "reg.dt0"}, {21, "other.dt0"}}))
                     .add("reg.dt0", imageDt0(20))
                     .add("free.dt0", imageDt0(21))
                     .add("orphan.dt0", imageDt0(555)));
    ResourceManager manager;
    // A registered name only yields its id.
    EXPECT_EQ(manager.loadIdByName(resDir.c_str(), "reg.dt0"), 20);
    EXPECT_EQ(manager.loadedCount(), 0);
    // Another name is loaded; its file's id is registered, so it is cached under it.
    EXPECT_EQ(manager.loadIdByName(resDir.c_str(), "free.dt0"), 21);
    EXPECT_EQ(manager.loadedCount(), 1);
    EXPECT_NE(manager.getById(21), nullptr);
    // An unregistered id is reported and not kept.
    EXPECT_EQ(manager.loadIdByName(resDir.c_str(), "orphan.dt0"), 555);
    EXPECT_EQ(manager.getById(555), nullptr);
    EXPECT_EQ(manager.loadIdByName(resDir.c_str(), nullptr), 0);
    EXPECT_EQ(manager.loadIdByName(resDir.c_str(), "missing.dt0"), 0);
}

TEST_F(ResTest, ReplacingAnIdKeepsTheHeldObject) {
    writeArchive(ArchiveBuilder()
                     .add("assets/resource_map", idTable({{30, "a.dt0"}}))
                     .add("a.dt0", imageDt0(30, 0x10))
                     .add("copy.dt0", imageDt0(30, 0x20)));
    ResourceManager manager;
    ResObject* held = manager.getResource(30);
    ASSERT_NE(held, nullptr);
    held->retain();  // an excerpt is bound to it
    LoadedResource copy = manager.readResExFromZip(resDir.c_str(), "copy.dt0");
    EXPECT_EQ(copy.object, held);
    EXPECT_FALSE(copy.owned);
    EXPECT_EQ(manager.getById(30), held);
    EXPECT_EQ(manager.loadedCount(), 1);
    held->releaseUse();
}

// Creation by extension, from the archive and from loose files.
TEST_F(ResTest, CreationByExtension) {
    writeArchive(ArchiveBuilder()
                     .add("assets/resource_map", idTable({{40, "pic.dt0"}}))
                     .add(".dt0", imageDt0(41))
                     .add("pic.png", solidPng(2, 2, 1, 2, 3))
                     .add("pic.dt0", imageDt0(40))
                     .add("unreg.dt0", imageDt0(42)));
    ResourceManager manager;
    EXPECT_FALSE(manager.readResExFromZip(resDir.c_str(), ".dt0"));
    EXPECT_FALSE(manager.readResExFromZip(resDir.c_str(), "pic.png"));
    LoadedResource pic = manager.readResExFromZip(resDir.c_str(), "pic.dt0");
    ASSERT_TRUE(pic);
    EXPECT_FALSE(pic.owned);  // cached under its registered id
    EXPECT_EQ(manager.getById(40), pic.object);
    LoadedResource unreg = manager.readResExFromZip(resDir.c_str(), "unreg.dt0");
    ASSERT_TRUE(unreg);
    EXPECT_EQ(unreg.owned.get(), unreg.object);  // not cacheable: the caller owns it
    EXPECT_EQ(unreg.object->id(), 42);
}

TEST_F(ResTest, ReadResExReadsLooseFilesOnly) {
    writeArchive(ArchiveBuilder()
                     .add("assets/resource_map", idTable({{50, "held.dt0"}}))
                     .add("held.dt0", imageDt0(50)));
    testres::writeFile(docDir / "loose.dt0", imageDt0(51));
    testres::writeFile(docDir / "again.dt0", imageDt0(50));
    testres::writeFile(docDir / "loose.png", solidPng(1, 1, 0, 0, 0));
    ResourceManager manager;
    LoadedResource loose = manager.readResEx("loose.dt0");
    ASSERT_TRUE(loose);
    EXPECT_TRUE(loose.owned);
    EXPECT_EQ(loose.object->id(), 51);
    EXPECT_EQ(loose.object->name(), "loose.dt0");
    EXPECT_EQ(manager.getById(51), nullptr);      // never cached
    EXPECT_FALSE(manager.readResEx("held.dt0"));  // in the archive only
    EXPECT_FALSE(manager.readResEx("loose.png"));
    // An image already held under the same id is returned in place of the new one.
    ResObject* held = manager.getResource(50);
    LoadedResource again = manager.readResEx("again.dt0");
    EXPECT_EQ(again.object, held);
    EXPECT_FALSE(again.owned);
}

namespace {

// A resource type registered from outside, as animations and maps register theirs.
class CountingResource : public ResObject {
public:
    int width() const override { return 0; }
    int height() const override { return 0; }
    int kind() const override { return kResKindMap; }
    void load(CInputStream& in, const char* name) override {
        loadedWithName = name != nullptr;
        bytes = in.available();
    }
    void save(COutputStream*) override {}
    int64_t id() const override { return 0; }
    bool loadedWithName = true;
    int bytes = 0;
};

}  // namespace

TEST_F(ResTest, RegisteredTypesAreCreatedByExtension) {
    registerResourceType(".dtx", ResourceType{[]() -> std::unique_ptr<ResObject> {
                                                  return std::make_unique<CountingResource>();
                                              },
                                              false, false});
    writeArchive(ArchiveBuilder().add("level.dtx", std::string("12345")));
    ResourceManager manager;
    LoadedResource one = manager.readResExFromZip(resDir.c_str(), "level.dtx");
    LoadedResource two = manager.readResExFromZip(resDir.c_str(), "level.dtx");
    ASSERT_TRUE(one);
    ASSERT_TRUE(two);
    EXPECT_NE(one.object, two.object);  // never cached: a new object each time
    EXPECT_TRUE(one.owned);
    auto* counted = static_cast<CountingResource*>(one.object);
    EXPECT_FALSE(counted->loadedWithName);
    EXPECT_EQ(counted->bytes, 5);
    // Uncached types are not loaded by the background loader's path.
    EXPECT_EQ(manager.loadIdByName(resDir.c_str(), "level.dtx"), 0);
}

TEST_F(ResTest, GcSparesBoundObjectsAndReloadsTheRest) {
    writeArchive(ArchiveBuilder()
                     .add("assets/resource_map", idTable({{60, "bound.dt0"}, {61, "free.dt0"}}))
                     .add("bound.dt0", imageDt0(60))
                     .add("free.dt0", imageDt0(61)));
    ResourceManager manager;
    ResObject* bound = manager.getResource(60);
    ASSERT_NE(bound, nullptr);
    ASSERT_NE(manager.getResource(61), nullptr);
    bound->retain();
    EXPECT_EQ(manager.gc(), 1);
    EXPECT_EQ(manager.getById(60), bound);
    EXPECT_EQ(manager.getById(61), nullptr);
    // A collected resource comes back on its next use; its item and name stay.
    EXPECT_NE(manager.getResource(61), nullptr);
    EXPECT_EQ(manager.findItemByName("free.dt0")->id, 61);
    EXPECT_EQ(manager.loadedCount(), 2);
    bound->releaseUse();
    bound->releaseUse();  // never below 0
    EXPECT_EQ(bound->useCount(), 0);
    EXPECT_EQ(manager.gc(), 0);
}

TEST_F(ResTest, SyntheticIds) {
    ResourceManager manager;
    std::vector<int64_t> ids;
    for (int i = 0; i < 61; ++i) ids.push_back(manager.newResourceId());
    EXPECT_EQ(ids[0], 0x2ff00421042);
    for (int i = 0; i < 58; ++i) EXPECT_EQ(ids[i] & 0x3f, i + 2) << i;
    EXPECT_EQ(ids[58] & 0x3f, 0);
    EXPECT_EQ((ids[58] >> 6) & 0x3f, 2);
    EXPECT_EQ(ids[59] & 0x3f, 1);
    EXPECT_EQ(ids[60] & 0x3f, 2);
}

TEST_F(ResTest, SyntheticIdsPassOverIdsInUse) {
    ResourceManager manager;
    // The next two ids from a fresh counter are ...42 and ...43; occupy the first.
    Bytes png = solidPng(4, 4, 9, 9, 9);
    ASSERT_NE(manager.createImageFromData(0x2ff00421042, png.data(), int32_t(png.size())), nullptr);
    EXPECT_EQ(manager.newResourceId(), 0x2ff00421043);
}

TEST_F(ResTest, CreateImageFromData) {
    ResourceManager manager;
    Bytes png = solidPng(3, 5, 200, 100, 50);
    int64_t id = manager.newResourceId();
    GameImage* image = manager.createImageFromData(id, png.data(), int32_t(png.size()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(manager.getById(id), image);
    EXPECT_EQ(image->width(), 3);
    EXPECT_EQ(image->height(), 5);
    EXPECT_EQ(image->id(), id);
    ASSERT_NE(image->textureData(), nullptr);
    EXPECT_EQ(image->textureData()->resourceId, id);
    // The same id again gives the held image, whatever the bytes.
    Bytes other = solidPng(8, 8, 0, 0, 0);
    EXPECT_EQ(manager.createImageFromData(id, other.data(), int32_t(other.size())), image);
    EXPECT_EQ(manager.createImageFromData(0, png.data(), int32_t(png.size())), nullptr);
    EXPECT_EQ(manager.createImageFromData(id + 1, nullptr, 10), nullptr);
    EXPECT_EQ(manager.createImageFromData(id + 1, png.data(), 0), nullptr);
    // Undecodable bytes still make an image, with no record.
    Bytes junk(40, 0x33);
    GameImage* empty = manager.createImageFromData(id + 2, junk.data(), int32_t(junk.size()));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->textureData(), nullptr);
    EXPECT_EQ(empty->width(), 0);
}

TEST_F(ResTest, SingletonIsMadeOnFirstUse) {
    writeArchive(ArchiveBuilder().add("assets/resource_map", idTable({{70, "x.dt0"}})));
    ResourceManager* manager = ResourceManager::getInstance();
    EXPECT_EQ(ResourceManager::getInstance(), manager);
    EXPECT_EQ(manager->findItemByName("x.dt0")->id, 70);
}
