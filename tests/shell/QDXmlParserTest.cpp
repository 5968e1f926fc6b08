// The address configuration: a real document, the rules of its elements, and hostile documents.
#include "shell/QDXmlParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "ShellTestFiles.h"
#include "platform/Bundle.h"
#include "shell/Config.h"

namespace {

// The Android platform comes first and gives its own value for each element it has, so a parser
// that ignored the platform name would show it. The CDATA section holds a main element that would
// change the environment if it were read as markup.
const char kRealDocument[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<main name="release">
  <platform name="android_main">
    <ext value="android-ext"/>
    <cdnhttp url="http://cdn.android.test/patch/"/>
    <login><adress ip="10.0.0.1" port="1"/></login>
    <logurl url="http://log.android.test/lua"/>
  </platform>
  <platform name="ios_main">
    <ext value="ext-1"/>
    <cdnhttp url="http://cdn.test/ravlin/patch/ios/"/>
    <cdnhttps switch="on" url="https://cdn.test/ravlin/patch/ios/" sdkid="2,3"/>
    <login>
      <adress ip="203.0.113.1" port="6001"/>
      <adress ip="203.0.113.2" port="6002"/>
    </login>
    <IsSelectedInServer switch="1"/>
    <logurl url="http://log.test/lua"/>
    <!-- text and comments are ignored --> some text <![CDATA[ <main name="cdata"/> ]]>
  </platform>
</main>
)";

// The properties the parser writes, as texts ("-" for none).
struct Properties {
    // The expected values in the tests are positional, so a new field or a new order here has to
    // be followed in propertiesOf and in each list of texts.
    std::string cdn, environment, ext, login, httpsIds, inServer, logUrl;
    bool operator==(const Properties&) const = default;
};

// Keeps "no value" apart from an empty text: a login without addresses is expected as "", an
// absent one as "-".
std::string text(const std::optional<std::string>& v) { return v.value_or("-"); }

Properties propertiesOf(const Config& c) {
    return {text(c.sCdnUrl),        text(c.sUploadEnvironment),   text(c.sUploadExtValue), text(c.sUploadLoginAddress),
            text(c.sUploadUseHttpsSdkIds), text(c.sUploadInServer), text(c.sLogUrl)};
}

const Properties kUntouched{"-", "-", "-", "-", "-", "-", "-"};

// Sources with the test's bundle.
class BundleSources : public ConfigSources {
public:
    // The object owns the bundle, so the reference that bundle() returns is valid as long as the
    // sources are.
    explicit BundleSources(const std::string& path) : bundle_(Bundle::open(path)) {}
    const Bundle& bundle() const override { return *bundle_; }

private:
    std::unique_ptr<Bundle> bundle_;
};

class QDXmlParserTest : public ShellRootTest {
protected:
    // A Config of an installation with the server platform "ios_main" and sdk id sdkId.
    std::unique_ptr<Config> makeConfig(const std::string& sdkId = "3") {
        // The plist is rewritten before the bundle is opened, so each call gives a Config with its
        // own sdk id, independent of the shared instance.
        bundleFile("subChannel.plist", plistOf({{"serverplatform", "ios_main"}, {"sdkid", sdkId}}));
        return std::make_unique<Config>(std::make_unique<BundleSources>(bundle()));
    }
    LogLines log;
};

TEST_F(QDXmlParserTest, ARealDocumentSetsWhatItsPlatformSays) {
    auto config = makeConfig();
    EXPECT_TRUE(QDXmlParser(*config).parser(kRealDocument));
    // The id "3" is in the list "2,3" and the switch is on, so the https address replaces the
    // plain one read before it. Each login address is written as ip, hyphen, port and comma, with
    // a comma after the last one too.
    EXPECT_EQ(propertiesOf(*config),
              (Properties{"https://cdn.test/ravlin/patch/ios/", "release", "ext-1", "203.0.113.1-6001,203.0.113.2-6002,",
                          "2,3", "1", "http://log.test/lua"}));
    EXPECT_TRUE(log.contains("elementName:adress"));
    EXPECT_TRUE(log.contains("sLoginAdrresss:203.0.113.1-6001,203.0.113.2-6002,"));
}

TEST_F(QDXmlParserTest, ElementsFollowTheirRules) {
    // Ids are compared as whole list items: "37" does not match "3,7". The list is stored even
    // when the id is not in it, and as an empty text when the switch is off. Between the two CDN
    // elements, the later one that applies wins. A missing ip or port becomes empty text, so the
    // two incomplete addresses give "a-,-2,", while ext and logurl without their attribute set
    // nothing.
    const struct {
        const char* name;
        const char* sdkId;
        const char* document;
        Properties expected;
    } cases[] = {
        {"https CDN for a listed sdk id", "7",
         R"(<main><platform name="ios_main"><cdnhttps switch="on" url="https://s/" sdkid="3,7"/></platform></main>)",
         {"https://s/", "-", "-", "-", "3,7", "-", "-"}},
        {"no https CDN for an sdk id that only contains a listed one", "37",
         R"(<main><platform name="ios_main"><cdnhttps switch="on" url="https://s/" sdkid="3,7"/></platform></main>)",
         {"-", "-", "-", "-", "3,7", "-", "-"}},
        {"https switch off", "3",
         R"(<main><platform name="ios_main"><cdnhttp url="http://p/"/><cdnhttps switch="off" url="https://s/" sdkid="3"/></platform></main>)",
         {"http://p/", "-", "-", "-", "", "-", "-"}},
        {"a later plain CDN replaces the chosen https one", "3",
         R"(<main><platform name="ios_main"><cdnhttps switch="on" url="https://s/" sdkid="3"/><cdnhttp url="http://p/"/></platform></main>)",
         {"http://p/", "-", "-", "-", "3", "-", "-"}},
        {"another platform changes nothing", "3",
         R"(<main><platform name="android_main"><cdnhttp url="http://p/"/><ext value="x"/><login><adress ip="a" port="1"/></login></platform></main>)",
         {"-", "-", "-", "-", "-", "-", "-"}},
        {"main anywhere sets the environment", "3",
         R"(<root><platform name="other"><main name="inner"/></platform></root>)", {"-", "inner", "-", "-", "-", "-", "-"}},
        {"elements count only inside the platform", "3",
         R"(<main><platform name="ios_main"></platform><ext value="after"/></main>)", kUntouched},
        {"a login without addresses", "3", R"(<main><platform name="ios_main"><login/></platform></main>)",
         {"-", "-", "-", "", "-", "-", "-"}},
        {"missing attributes", "3",
         R"(<main><platform name="ios_main"><ext/><login><adress ip="a"/><adress port="2"/></login><logurl/></platform></main>)",
         {"-", "-", "-", "a-,-2,", "-", "-", "-"}},
        {"names are case-sensitive", "3", R"(<MAIN name="x"><Platform name="ios_main"><EXT value="y"/></Platform></MAIN>)",
         kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Config for each case, so no property is left over from the one before.
        auto config = makeConfig(c.sdkId);
        // The result says whether the document could be read, not whether it set anything: it is
        // true also for the cases that leave every property untouched.
        EXPECT_TRUE(QDXmlParser(*config).parser(c.document));
        EXPECT_EQ(propertiesOf(*config), c.expected);
    }
}

TEST_F(QDXmlParserTest, AFailedDocumentKeepsWhatCameBeforeTheFailureAndTheNextStartsAfresh) {
    auto config = makeConfig();
    QDXmlParser parser(*config);
    // The login element is opened and given an address but never closed, and the cdnhttp tag after
    // it is malformed.
    EXPECT_FALSE(parser.parser(R"(<main name="env"><platform name="ios_main"><ext value="kept"/><login><adress ip="a" port="1"/>)"
                               "<cdnhttp url=\"http://broken/\" <oops></main>"));
    // Properties are written while the document is being read, so the environment and ext from
    // before the error stay. The address list is written only when its login closes, and the
    // broken tag never counts as an element, so both of those are missing.
    EXPECT_EQ(propertiesOf(*config), (Properties{"-", "env", "kept", "-", "-", "-", "-"}));
    EXPECT_TRUE(log.contains("address configuration:"));
    // The platform flag and the address list of the broken document do not carry over.
    EXPECT_TRUE(parser.parser(R"(<main><ext value="outside"/><login><adress ip="b" port="2"/></login></main>)"));
    EXPECT_EQ(config->sUploadExtValue, "kept");
    EXPECT_EQ(config->sUploadLoginAddress, std::nullopt);
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST_F(QDXmlParserTest, HostileDocumentsAreRefusedWithoutHarm) {
    // Each level repeats the one below ten times: lol2 stands for 10 copies, lol3 for 100 and lol4
    // for 1000, or 3000 characters. The document is refused for its type declaration, before any
    // of that is built.
    const std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">)"
                               R"(<!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">)"
                               R"(<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">)"
                               R"(<!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">)"
                               R"(]><main name="&lol4;"/>)";
    // Each case names a piece of the expected log line, so a refusal for the wrong reason fails
    // too. The nested document has 700000 bytes and must be refused for its depth; the one with
    // 100000 ext elements has 1600013 and must be refused for its size.
    const struct {
        const char* name;
        // A std::string and not a C string, because the "not XML" case begins with a NUL and is
        // built with an explicit length. As a C string it would be empty and repeat the last case.
        std::string document;
        const char* logged;
    } cases[] = {
        {"unclosed", R"(<main name="x"><platform name="ios_main">)", "address configuration:"},
        {"nested entities", laughs, "document type declaration"},
        {"an external entity", R"(<!DOCTYPE m [<!ENTITY x SYSTEM "file:///etc/passwd">]><main name="&x;"/>)",
         "document type declaration"},
        {"deep nesting", repeated("<a>", 100000) + repeated("</a>", 100000), "nesting too deep"},
        {"a huge attribute", "<main name=\"" + std::string(900000, 'x') + "\"/><", "address configuration:"},
        {"a huge document", "<main>" + repeated("<ext value=\"v\"/>", 100000) + "</main>", "bytes"},
        {"not XML", std::string("\x00\xff\xfe garbage", 12), "address configuration:"},
        {"empty", "", "address configuration:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a line logged for an earlier case could satisfy the check below.
        log.clear();
        auto config = makeConfig();
        EXPECT_FALSE(QDXmlParser(*config).parser(c.document));
        EXPECT_TRUE(log.contains(c.logged)) << "no log line with: " << c.logged;
        // find returns 0 only if the environment begins with "lol", which is what expanded
        // entities would give. An unset value becomes "" and passes. Other text is allowed, as a
        // document may set the environment before it fails.
        EXPECT_NE(config->sUploadEnvironment.value_or("").find("lol"), 0u) << "no entity was expanded";
        EXPECT_FALSE(config->sCdnUrl.has_value());
    }
}

TEST_F(QDXmlParserTest, DamagedCopiesOfTheRealDocumentNeverHarmTheParser) {
    // Bounded fuzz: cuts, byte flips and spliced pieces of the real document.
    std::mt19937 random(20240601);
    const std::string real = kRealDocument;
    auto config = makeConfig();
    // One parser and one Config serve all 3000 documents, so anything a damaged document leaves in
    // the parser meets the next one.
    QDXmlParser parser(*config);
    for (int i = 0; i < 3000; ++i) {
        std::string doc = real;
        switch (random() % 4) {
            case 0:
                // The new length is below the old one, so at least the last byte is lost; it can
                // also be zero.
                doc.resize(random() % doc.size());
                break;
            case 1:
                for (int n = 0; n < 4; ++n) doc[random() % doc.size()] = static_cast<char>(random());
                break;
            case 2: {
                const std::size_t from = random() % doc.size();
                // Copies up to 199 bytes from one place to another, which can double tags or split
                // them. substr stops at the end of the text if fewer are left.
                doc.insert(random() % doc.size(), doc.substr(from, random() % 200));
                break;
            }
            default:
                // Removes up to 63 bytes, or fewer near the end, where erase stops by itself.
                doc.erase(random() % doc.size(), random() % 64);
                break;
        }
        log.clear();
        // The result is ignored: some damaged copies are still well-formed, for instance when only
        // a value changed. The test asks only that the call returns.
        parser.parser(doc);
    }
    // The parser still reads the whole document as before.
    auto fresh = makeConfig();
    EXPECT_TRUE(QDXmlParser(*fresh).parser(real));
    EXPECT_EQ(fresh->sUploadLoginAddress, "203.0.113.1-6001,203.0.113.2-6002,");
}

}  // namespace
