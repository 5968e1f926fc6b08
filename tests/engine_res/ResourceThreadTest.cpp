// The manager while a second thread loads through it, as the background loader does.
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "ResTestSupport.h"
#include "engine_res/GameImage.h"
#include "engine_res/LoaderFlag.h"

using testres::ArchiveBuilder;

TEST_F(ResTest, LoaderThreadAndGameThreadShareTheManager) {
    constexpr int kImages = 40;
    std::vector<testres::MapEntry> table;
    ArchiveBuilder archive;
    for (int i = 1; i <= kImages; ++i) {
        std::string name = "img/" + std::to_string(i) + ".dt0";
        if (i % 2 == 0) table.push_back({i, name});  // odd images are loaded by name only
        archive.add(name, imageDt0(i, uint8_t(i)));
    }
    archive.add("assets/resource_map", testres::makeResourceMap(table));
    writeArchive(archive);
    ResourceManager* manager = ResourceManager::getInstance();

    std::atomic<bool> done{false};
    std::atomic<int> loaderIds{0};
    std::thread loader([&] {
        for (int round = 0; round < 5; ++round) {
            setLoaderLoading(true);
            for (int i = 1; i <= kImages; ++i) {
                std::string name = "img/" + std::to_string(i) + ".dt0";
                if (manager->loadIdByName(resDir.c_str(), name.c_str()) == i) loaderIds.fetch_add(1);
            }
            setLoaderLoading(false);
        }
        done = true;
    });
    // The game thread looks up, loads, draws (makes textures) and collects meanwhile.
    int rounds = 0;
    while (!done || rounds < 3) {
        for (int i = 2; i <= kImages; i += 2) {
            ResObject* object = manager->getResource(i);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->id(), i);
            if (GameImage* image = manager->getImageById(i)) image->makeTexture();
        }
        manager->newResourceId();
        if (rounds % 4 == 3) manager->gc();
        ++rounds;
    }
    loader.join();
    EXPECT_EQ(loaderIds.load(), 5 * kImages);
    // Registered ids from the table are the only ones cached.
    EXPECT_LE(manager->loadedCount(), kImages / 2);
    EXPECT_EQ(manager->gc(), 0);
}
