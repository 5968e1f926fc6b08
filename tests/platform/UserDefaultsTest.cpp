// Property lists and the user defaults over them: typed values across a reopen, atomic writes with a
// crash before the rename, damaged files kept aside, refused values, writes from several threads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <thread>

#include "platform/AtomicFile.h"
#include "platform/PropertyList.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "TestFiles.h"

namespace {

using Dict = PropertyValue::Dictionary;

// Checks property list XML and the key-value store that saves itself in it. The first tests write
// a tree of nested values, read it back, and give the parser cut, malformed and deeply nested
// text. The store tests work on a file in a fresh temporary directory and often open the same path
// again, so that the values compared come from disk and not from the first store's memory. Tests
// of failure look for a false or absent result and also for old data left whole. The last test
// swaps the shared standard store while a reference to the old one is still in use.
PropertyValue sampleTree() {
    return PropertyValue::dictionary({
        {"text", PropertyValue::string("a&b <c> \"d\" \t tab\r\nline 温馨提示")},
        {"empty", PropertyValue::string("")},
        {"min", PropertyValue::integer(INT64_MIN)},
        {"max", PropertyValue::integer(INT64_MAX)},
        {"real", PropertyValue::real(-0.1)},
        {"yes", PropertyValue::boolean(true)},
        {"no", PropertyValue::boolean(false)},
        {"list", PropertyValue::array({PropertyValue::string("x"), PropertyValue::integer(2),
                                       PropertyValue::array({}), PropertyValue::dictionary({})})},
        {"key with & and <", PropertyValue::dictionary({{"inner", PropertyValue::stringArray({"", "1"})}})},
    });
}

TEST(PropertyListTest, EveryKindOfValueSurvivesWritingAndReading) {
    const PropertyValue tree = sampleTree();
    const std::optional<std::string> xml = writePropertyListXml(tree);
    ASSERT_TRUE(xml);
    std::string error;
    const std::optional<PropertyValue> back = parsePropertyListXml(*xml, &error);
    ASSERT_TRUE(back) << error;
    // The trees must match exactly, so -0.1 has to be written with enough digits to give the same
    // double again. The carriage return in the text must survive too, although XML readers
    // normally fold line ends into a single line feed.
    EXPECT_EQ(*back, tree);
}

TEST(PropertyListTest, EveryTruncationOfADocumentIsRefused) {
    const std::string xml = *writePropertyListXml(sampleTree());
    // The longest prefix tried has size() - 2 bytes and lacks the closing bracket of the last tag.
    // One byte more would be a complete document without its line feed, which is not a truncation
    // to refuse.
    for (size_t n = 0; n < xml.size() - 1; ++n) {  // the last byte is the final line feed
        EXPECT_FALSE(parsePropertyListXml(std::string_view(xml).substr(0, n))) << "prefix of " << n;
    }
}

TEST(PropertyListTest, MalformedDocumentsAreRefusedWithAReason) {
    // Each document is small, so the name printed on a failure points to the rule that was missed.
    // The integer that is too big, 9223372036854775808, is one above INT64_MAX, which the sample
    // tree expects to be read.
    const struct {
        const char* name;
        const char* xml;
    } cases[] = {
        {"not xml", "plist"},
        {"other root", "<dict/>"},
        {"unknown element", "<plist><date>2020</date></plist>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"value without key", "<plist><dict><string>a</string></dict></plist>"},
        {"two keys in a row", "<plist><dict><key>a</key><key>b</key><true/></dict></plist>"},
        {"two root values", "<plist><true/><false/></plist>"},
        {"empty plist", "<plist></plist>"},
        {"text in an array", "<plist><array>x</array></plist>"},
        {"element in a string", "<plist><string><true/></string></plist>"},
        {"integer with letters", "<plist><integer>12x</integer></plist>"},
        {"integer too big", "<plist><integer>9223372036854775808</integer></plist>"},
        {"empty integer", "<plist><integer></integer></plist>"},
        {"real with letters", "<plist><real>1.5e</real></plist>"},
        {"bad UTF-8", "<plist><string>\xff</string></plist>"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case keeps the reason given for an earlier one from satisfying
        // the check below.
        std::string error;
        EXPECT_FALSE(parsePropertyListXml(c.xml, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(PropertyListTest, AcceptsADeclarationDoctypeAndWhiteSpaceButNotDeepNesting) {
    const std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist SYSTEM \"plist.dtd\">\n"
        "<plist version=\"1.0\">\n <dict>\n  <key>n</key> <integer> 42 </integer>\n </dict>\n</plist>\n";
    const std::optional<PropertyValue> v = parsePropertyListXml(doc);
    ASSERT_TRUE(v);
    // The spaces around 42 belong to the element's text, so the integer reader has to skip them
    // while it still refuses "12x".
    EXPECT_EQ(v->find("n")->asInteger(), 42);

    auto nested = [](int depth) {
        std::string s = "<plist>";
        for (int i = 0; i < depth; ++i) s += "<array>";
        for (int i = 0; i < depth; ++i) s += "</array>";
        return s + "</plist>";
    };
    // One level below the limit must pass and one above must fail. What happens exactly at the
    // limit is not fixed here.
    EXPECT_TRUE(parsePropertyListXml(nested(kMaxPropertyListDepth - 1)));
    EXPECT_FALSE(parsePropertyListXml(nested(kMaxPropertyListDepth + 1)));
}

TEST(PropertyListTest, TypedReadsOfAnotherTypeAreAbsent) {
    // Typed reads never convert: the text "1" is no integer, the integer 1 is neither a real nor a
    // boolean, and an array of integers is no string array. Looking up a key in a value that is
    // not a dictionary gives null.
    const PropertyValue text = PropertyValue::string("1");
    EXPECT_FALSE(text.asInteger());
    EXPECT_FALSE(text.asBoolean());
    EXPECT_EQ(text.asArray(), nullptr);
    EXPECT_FALSE(PropertyValue::integer(1).asReal());
    EXPECT_FALSE(PropertyValue::integer(1).asBoolean());
    EXPECT_EQ(PropertyValue::integer(1).asString(), nullptr);
    EXPECT_FALSE(PropertyValue::array({PropertyValue::integer(1)}).asStringArray());
    EXPECT_EQ(text.find("x"), nullptr);
}

class UserDefaultsTest : public ::testing::Test {
protected:
    std::string path() const { return dir.file("prefs.plist"); }
    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
        // The order of a directory listing is unspecified, so the names are sorted before a test
        // compares them.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The test framework builds a new fixture object for each test, so no test sees files left by
    // another.
    TempDir dir;
};

TEST_F(UserDefaultsTest, TypedValuesSurviveAReopen) {
    {
        // The inner block destroys this store before the path is opened again, so the checks
        // further down can only be met from the file.
        auto d = UserDefaults::open(path());
        EXPECT_TRUE(d->setString("appVersion", "1.0.5"));
        EXPECT_TRUE(d->setInteger("count", -7));
        EXPECT_TRUE(d->setBoolean("flag", true));
        EXPECT_TRUE(d->set("ratio", PropertyValue::real(0.25)));
        // An array that holds one empty string must not come back as an empty array.
        EXPECT_TRUE(d->setStringArray("LOGINED_TABLE", {""}));
        EXPECT_TRUE(d->setDictionary("qdAccountInfo", {{"user", PropertyValue::string("c2VjcmV0")}}));
        EXPECT_TRUE(d->setString("gone", "x"));
        EXPECT_TRUE(d->remove("gone"));
        // Removing a key that is absent counts as success.
        EXPECT_TRUE(d->remove("never there"));
    }
    auto d = UserDefaults::open(path());
    EXPECT_EQ(d->string("appVersion"), "1.0.5");
    EXPECT_EQ(d->integer("count"), -7);
    EXPECT_EQ(d->boolean("flag"), true);
    EXPECT_EQ(d->real("ratio"), 0.25);
    EXPECT_EQ(d->stringArray("LOGINED_TABLE"), std::vector<std::string>{""});
    ASSERT_TRUE(d->dictionary("qdAccountInfo"));
    EXPECT_EQ(*d->dictionary("qdAccountInfo")->at("user").asString(), "c2VjcmV0");
    EXPECT_FALSE(d->contains("gone"));
    // Seven keys were set and "gone" was removed again, which leaves six.
    EXPECT_EQ(d->keys().size(), 6u);
    // Reads of another type are absent.
    EXPECT_FALSE(d->integer("appVersion"));
    EXPECT_FALSE(d->dictionary("LOGINED_TABLE"));
    EXPECT_FALSE(d->string("missing"));

    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    // The mask drops the file type bits. The store may be read and written by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// _exit ends the process without running destructors, much as a crash would, so nothing tidies up
// after the write. The status 3 tells this exit from a death for another reason.
void crashBeforeRename(const char*) {
    _exit(3);
}

TEST_F(UserDefaultsTest, AWriteInterruptedBeforeItsRenameLeavesTheOldValues) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must write into this test's directory
    ASSERT_TRUE(UserDefaults::open(path())->setString("k", "old"));
    // The block runs in a child process, so the hook is set there only and the opens that follow
    // in this process are not affected.
    EXPECT_EXIT(
        {
            auto d = UserDefaults::open(path());
            setAtomicWriteHookForTesting(crashBeforeRename);
            d->setString("k", "new");
        },
        ::testing::ExitedWithCode(3), "");
    // The dead writer left its temporary file behind; the old file is whole.
    EXPECT_EQ(filesInDir().size(), 2u);
    auto d = UserDefaults::open(path());
    EXPECT_EQ(d->string("k"), "old");
    // Opening the store has also removed the temporary file of the dead writer: two files before,
    // one now.
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"prefs.plist"});
}

TEST_F(UserDefaultsTest, ADamagedFileIsMovedAsideAndNeverOverwritten) {
    // The dictionary and the root are never closed, so the parser has to refuse this text.
    writeTextFile(path(), "<plist><dict><key>k</key>");
    std::vector<std::string> logged;
    // The lambda captures nothing and reaches the local list through this static pointer. The sink
    // is taken out again right after the open, before the list goes out of scope.
    static std::vector<std::string>* sink = nullptr;
    sink = &logged;
    setSystemLogSink([](const std::string& line) { sink->push_back(line); });
    auto d = UserDefaults::open(path());
    setSystemLogSink(nullptr);

    EXPECT_TRUE(d->keys().empty());
    EXPECT_EQ(readTextFile(path() + ".damaged"), "<plist><dict><key>k</key>");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("moved aside"), std::string::npos) << logged[0];
    EXPECT_TRUE(d->setString("k", "fresh"));
    EXPECT_EQ(UserDefaults::open(path())->string("k"), "fresh");
    EXPECT_EQ(readTextFile(path() + ".damaged"), "<plist><dict><key>k</key>");
}

TEST_F(UserDefaultsTest, RefusedWritesChangeNothingInMemoryOrOnDisk) {
    auto d = UserDefaults::open(path());
    ASSERT_TRUE(d->setString("k", "kept"));
    const std::string before = readTextFile(path());
    // Most cases aim at the key "k", which already holds a good value, so a write that got through
    // would show. \xc3 opens a two-byte UTF-8 sequence that never ends, and the last case hides
    // its control character inside an array.
    const struct {
        const char* name;
        std::string key;
        PropertyValue value;
    } cases[] = {
        {"empty key", "", PropertyValue::string("v")},
        {"none value", "k", PropertyValue()},
        {"control character", "k", PropertyValue::string("a\x01")},
        {"malformed UTF-8", "k", PropertyValue::string("\xc3")},
        {"bad key", "\x02", PropertyValue::string("v")},
        {"bad text deep inside", "k", PropertyValue::stringArray({"ok", "\x1f"})},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(d->set(c.key, c.value)) << c.name;
        EXPECT_EQ(d->string("k"), "kept") << c.name;
        EXPECT_EQ(readTextFile(path()), before) << c.name;
    }

    // A store whose directory is gone cannot write, and keeps its old values.
    auto lost = UserDefaults::open(dir.file("gone/prefs.plist"));
    // The value must not stay in memory when it could not be saved, or the store would report
    // something that a reopen loses.
    EXPECT_FALSE(lost->setString("k", "v"));
    EXPECT_FALSE(lost->contains("k"));
}

TEST_F(UserDefaultsTest, WritesFromSeveralThreadsAllReachTheFile) {
    auto d = UserDefaults::open(path());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) d->setInteger("t" + std::to_string(t) + "." + std::to_string(i), i);
        });
    }
    for (auto& w : writers) w.join();
    auto reopened = UserDefaults::open(path());
    // Four threads with ten distinct keys each make 40. If a writer saved a picture of the values
    // that lacked another thread's key, and did so last, the count would fall short.
    EXPECT_EQ(reopened->keys().size(), 40u);
    EXPECT_EQ(reopened->integer("t3.9"), 9);
}

TEST(UserDefaultsStandard, TheStandardStoreIsReplacedWithoutInvalidatingOldReferences) {
    TempDir dir;
    UserDefaults::setStandard(UserDefaults::open(dir.file("a.plist")));
    UserDefaults& first = UserDefaults::standard();
    UserDefaults::setStandard(UserDefaults::open(dir.file("b.plist")));
    UserDefaults& second = UserDefaults::standard();
    EXPECT_NE(&first, &second);
    EXPECT_EQ(second.path(), dir.file("b.plist"));
    // The replaced store must stay alive for whoever still holds a reference, and it goes on
    // saving to its own file, a.plist.
    EXPECT_TRUE(first.setString("still", "usable"));
    EXPECT_EQ(UserDefaults::open(dir.file("a.plist"))->string("still"), "usable");
}

}  // namespace
