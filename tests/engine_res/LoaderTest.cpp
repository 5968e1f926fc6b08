// The background loader: event order of a group, a frame that never waits for a load, and textures
// made only on the game thread.
#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "ExcerptTestSupport.h"
#include "engine_res/GameImage.h"
#include "engine_res/GameLoader.h"
#include "engine_res/LoaderFlag.h"
#include "engine_video/opengl/Graphic.h"

using namespace std::chrono_literals;

namespace {

struct Seen {
    int32_t kind;
    int64_t request;
    int32_t index, count;
    std::vector<int64_t> ids;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    out << "{kind " << s.kind << ", request " << s.request << ", " << s.index << "/" << s.count << ", ids";
    for (int64_t id : s.ids) out << " " << id;
    return out << "}";
}

// Copies every event; can hold the loader thread inside an event until released.
class RecordingHandler : public LoaderEventHandler {
public:
    void onLoaderEvent(const LoaderEvent& event) override {
        std::unique_lock<std::mutex> lock(mutex_);
        seen_.push_back({event.getKind(), event.getRequestId(), event.index, event.count, event.ids});
        changed_.notify_all();
        if (holdKind_ != 0 && event.getKind() == holdKind_) {
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return holdKind_ == 0; });
        }
    }
    // Holds the loader in the next event of that kind.
    void holdAt(int32_t kind) {
        std::lock_guard<std::mutex> lock(mutex_);
        holdKind_ = kind;
        held_ = false;
    }
    bool waitHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 10s, [this] { return held_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        holdKind_ = 0;
        changed_.notify_all();
    }
    // Waits until n done events were seen.
    bool waitDone(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] {
            int done = 0;
            for (const Seen& s : seen_) done += s.kind == kLoaderGroupDone;
            return done >= n;
        });
    }
    std::vector<Seen> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
    int32_t holdKind_ = 0;
    bool held_ = false;
};

// Records the thread of every texture upload.
class ThreadRecordingUploader : public TextureUploader {
public:
    bool makeTexture(TextureData& record) override {
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(std::this_thread::get_id());
        record.colorTexture = next++;
        return true;
    }
    bool makeLevelTexture(TextureData& record, const TextureLevelChain&) override {
        return makeTexture(record);
    }
    bool hasCompressedFormat(uint32_t) override { return false; }
    void deleteTextureName(uint32_t) override {
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(std::this_thread::get_id());
    }
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    uint32_t next = 1;
};

GroupRequest group(int64_t id, std::vector<std::string> names, int report = 1) {
    GroupRequest r;
    r.requestId = id;
    r.reportFlag = report;
    r.fileNames = std::move(names);
    return r;
}

}  // namespace

class LoaderTest : public ExcerptTest {
protected:
    void SetUp() override {
        ExcerptTest::SetUp();
        // Registered images, and loose ones that the loader loads by name.
        std::vector<std::pair<std::string, Bytes>> files;
        for (int i = 1; i <= 4; ++i) {
            files.emplace_back("img/free" + std::to_string(i) + ".dt0", imageDt0(500 + i, uint8_t(i)));
        }
        testres::Dt1Anim anim;
        anim.id = 900;
        files.emplace_back("anim/free.dt1", testres::makeDt1(anim));
        files.emplace_back("map/free.dt2", testres::makeDt2(testres::Dt2Map{}));
        writeAssets({}, files);
    }
};

TEST_F(LoaderTest, GroupsReportStartProgressAndDoneInOrder) {
    RecordingHandler handler;
    {
        GameLoader loader(&handler);
        ASSERT_TRUE(loader.threadStarted());
        loader.addRequest(group(7, {}));
        loader.addRequest(group(8, {"img/framed.dt0", "img/free1.dt0", "img/none.dt0"}));
        loader.addRequest(group(9, {"img/plain.dt0", "img/free2.dt0"}, 0));
        // An animation is loaded by name; a map is never loaded by the loader.
        loader.addRequest(group(10, {"anim/free.dt1", "map/free.dt2"}));
        ASSERT_TRUE(handler.waitDone(4));
    }
    const std::vector<Seen> expected = {
        {1, 7, 0, 0, {}},
        {2, 7, 0, 0, {}},
        {1, 8, 0, 0, {}},
        {3, 8, 1, 3, {}},
        {3, 8, 2, 3, {}},
        {3, 8, 3, 3, {}},
        {2, 8, 0, 0, {kFramedImage, 501, 0}},  // a missing file gives 0
        {1, 9, 0, 0, {}},
        {3, 9, 1, 2, {}},
        {3, 9, 2, 2, {}},
        {2, 9, 0, 0, {}},  // no report: no ids
        {1, 10, 0, 0, {}},
        {3, 10, 1, 2, {}},
        {3, 10, 2, 2, {}},
        {2, 10, 0, 0, {900, 0}},
    };
    EXPECT_EQ(handler.seen(), expected);
    EXPECT_FALSE(isLoaderLoading());
}

TEST_F(LoaderTest, FrameNeverWaitsForAGroupBeingLoaded) {
    RecordingHandler handler;
    GameLoader loader(&handler);
    handler.holdAt(kLoaderFileLoaded);
    loader.addRequest(group(1, {"img/free1.dt0", "img/free2.dt0"}));
    ASSERT_TRUE(handler.waitHeld());
    ASSERT_TRUE(isLoaderLoading());
    // The loader is inside its group: the game thread queues more and uses the manager meanwhile.
    auto frame = std::async(std::launch::async, [&] {
        loader.addRequest(group(2, {"img/free3.dt0"}));
        return ResourceManager::getInstance()->getResource(kPlainImage) != nullptr;
    });
    const bool finished = frame.wait_for(5s) == std::future_status::ready;
    handler.release();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(frame.get());
    ASSERT_TRUE(handler.waitDone(2));
    EXPECT_EQ(loader.queuedCount(), 0u);
}

TEST_F(LoaderTest, DestructionFinishesTheGroupAndDropsTheQueue) {
    RecordingHandler handler;
    auto loader = std::make_unique<GameLoader>(&handler);
    handler.holdAt(kLoaderGroupStarted);
    loader->addRequest(group(1, {"img/free1.dt0", "img/free2.dt0"}));
    loader->addRequest(group(2, {"img/free3.dt0"}));
    ASSERT_TRUE(handler.waitHeld());
    // The held group goes on only after the stop was requested and the queue dropped.
    loader->setStopHook([&] { handler.release(); });
    // Waits for the group being loaded, not for the queued one.
    loader.reset();
    std::vector<int32_t> kinds;
    for (const Seen& s : handler.seen()) {
        if (s.request == 1) kinds.push_back(s.kind);
        EXPECT_NE(s.request, 2);
    }
    EXPECT_THAT(kinds, ::testing::ElementsAre(1, 3, 3, 2));
}

TEST_F(LoaderTest, TexturesAreMadeOnlyOnTheGameThreadAfterTheGroup) {
    ThreadRecordingUploader uploader;
    setTextureUploader(&uploader);
    const std::thread::id game = std::this_thread::get_id();
    RecordingHandler handler;
    auto loader = std::make_unique<GameLoader>(&handler);
    handler.holdAt(kLoaderFileLoaded);
    // The loader decodes images on its own thread (loaded by name and not kept)...
    loader->addRequest(group(1, {"img/free1.dt0", "img/free2.dt0", "img/free3.dt0", "img/free4.dt0"}));
    ASSERT_TRUE(handler.waitHeld());
    // ... while the game thread loads and draws an image of its own: no texture yet.
    Graphic graphic(nullptr);
    auto* image = static_cast<GameImage*>(ResourceManager::getInstance()->getResource(kPlainImage));
    ASSERT_NE(image, nullptr);
    image->draw(&graphic, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0);
    EXPECT_FALSE(image->textureMade());
    EXPECT_TRUE(takeImageCommands().empty());
    handler.release();
    ASSERT_TRUE(handler.waitDone(1));
    // The first draw after the group makes the texture, on the game thread.
    image->draw(&graphic, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0);
    EXPECT_TRUE(image->textureMade());
    EXPECT_EQ(takeImageCommands().size(), 1u);
    // Frames go on while further groups load; every GL-side call stays on the game thread.
    for (int round = 0; round < 20; ++round) {
        loader->addRequest(group(10 + round, {"img/free1.dt0", "img/framed.dt0", "img/free2.dt0"}));
        for (int64_t id : {kPlainImage, kFramedImage}) {
            if (auto* drawn = static_cast<GameImage*>(ResourceManager::getInstance()->getResource(id))) {
                drawn->draw(&graphic, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0);
            }
        }
        takeImageCommands();
        if (round % 5 == 4) ResourceManager::getInstance()->gc();
    }
    ASSERT_TRUE(handler.waitDone(21));
    loader.reset();
    setTextureUploader(&this->uploader);
    std::lock_guard<std::mutex> lock(uploader.mutex);
    ASSERT_FALSE(uploader.threads.empty());
    for (std::thread::id id : uploader.threads) EXPECT_EQ(id, game);
}
