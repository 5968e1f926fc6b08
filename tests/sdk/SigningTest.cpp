// Request bodies and signatures: every builder against signed texts and MD5 values worked out apart
// from the code (md5sum), and the device fields that enter them.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "SdkRig.h"
#include "sdk/core/QDCreateRequestData.h"
#include "sdk/core/qdsdk.h"

namespace {

using nlohmann::json;
using sdk::QDCreateRequestData;
using sdk::qdsdk;
using sdk::SignedBody;

// Drives the request builders through a facade set up on a fake device and checks three results of
// a build: the field text that is signed, the signature and the JSON body. The first test gives
// each builder case a new rig and compares all three. The second changes the device before the
// build and follows the change into the signed text. The third builds twice on one rig, to
// separate what is kept from what is read again. One id macro feeds both expected forms, so the
// signed text and the body cannot drift apart.
#define AD_ID "6D92078A-8246-4BA4-AE5B-76104861E7DC"
// The ending shared by most account builders, in signing order. The tests compare the whole text,
// so moving a field or changing a value here also makes the MD5 constants of the cases that use it
// wrong; they have to be worked out again.
#define TAIL_FIELDS "ext=e&version=2.2.7&ip=192.168.1.7&mac=" AD_ID "&imei=IMEI1"
// The same five fields as JSON members, without braces or a comma at either end, so that a case
// can place them after its own fields. The raw string closes before AD_ID and opens again after
// it, because a macro name inside a raw string would stay plain text.
#define TAIL_JSON R"("ext":"e","version":"2.2.7","ip":"192.168.1.7","mac":")" AD_ID R"(","imei":"IMEI1")"

// A rig whose device lists two "en0" addresses (the last wins) and an advertising id.
struct SdkWithDevice {
    // Runs setUp after the defaults are in place, so a case states only what differs, such as
    // another version or an empty list. The rig is built before this body runs, which is why its
    // device and facade can be reached here.
    explicit SdkWithDevice(std::function<void(support_sdk::FakeSdkDevice&)> setUp = {}) {
        device = rig.device;
        device->interfaces = std::vector<sdk::InterfaceAddress>{
            {"en0", "10.0.0.1"}, {"lo", "127.0.0.1"}, {"en0", "192.168.1.7"}};
        device->advertisingId = AD_ID;
        if (setUp) setUp(*device);
        facade = rig.sdk.get();
        // The key takes part in the signature but not in the signed text or the body, so the
        // expected MD5 values hold for this key alone.
        facade->setAppKey("testkey");
        facade->setExt("e");
        facade->loginInfo().imei = "IMEI1";
    }
    support_sdk::SdkRig rig;
    // This pointer and the next borrow from the rig and are valid only as long as this object
    // lives. The constructor body fills them in.
    support_sdk::FakeSdkDevice* device = nullptr;
    qdsdk* facade = nullptr;
};

// One builder call with its expected results. The signature is kept apart from bodyWithoutSign so
// that it is written once and then checked both as a result of its own and as a member of the
// body.
struct BuilderCase {
    const char* name;
    std::function<SignedBody(qdsdk&)> build;
    const char* signedFields;
    const char* sign;
    const char* bodyWithoutSign;
    // True when the body must be free of line feeds. Only the init body is expected so; the other
    // cases require at least one line feed.
    bool compact;
};

TEST(RequestSigning, EveryBuilderSignsItsFieldsInOrderAndCarriesThemInTheBody) {
    const BuilderCase cases[] = {
        {"init", [](qdsdk& s) { return s.createDataWithPackage("com.example.walker"); },
         "appId=10001&type=5&packageName=com.example.walker&version=2.2.7&ip=192.168.1.7&mac=" AD_ID "&imei=IMEI1",
         "b74590984d3079aa82d7a76d98ddbafa",
         R"({"appId":"10001","type":5,"packageName":"com.example.walker","version":"2.2.7","ip":"192.168.1.7",)"
         R"("mac":")" AD_ID R"(","imei":"IMEI1"})",
         true},
        {"login", [](qdsdk& s) { return QDCreateRequestData(s).createDataWithAccountAndPassword("abcd", "123456"); },
         "appId=10001&type=5&account=abcd&password=123456&" TAIL_FIELDS, "8d38387f5cd4349a81ff2bf202abf2bc",
         R"({"appId":"10001","type":5,"account":"abcd","password":"123456",)" TAIL_JSON "}", false},
        {"pre-registration", [](qdsdk& s) { return QDCreateRequestData(s).createDataWithAccountPrer(); },
         "appId=10001&type=5&" TAIL_FIELDS, "0dc1937582301e028a3669c6c67f3b6f",
         R"({"appId":"10001","type":5,)" TAIL_JSON "}", false},
        {"registration keeps a numeric uid a number",
         [](qdsdk& s) {
             // The uid comes out of a parsed reply so that it keeps its number kind. It is signed
             // as uid=12345 and must appear in the body as 12345 without quotes; turning it into a
             // text first would fail the JSON comparison.
             const auto uid = sdk::QDReply::parse(R"({"uid":12345})").value("uid");
             return QDCreateRequestData(s).createDataWithUidAndPasswordAndNewAccount(*uid, "pw1234", "qd12345");
         },
         "appId=10001&type=5&uid=12345&password=pw1234&newAccount=qd12345&" TAIL_FIELDS,
         "2212457989de332826556cf46f158319",
         R"({"appId":"10001","type":5,"uid":12345,"password":"pw1234","newAccount":"qd12345",)" TAIL_JSON "}", false},
        {"binding with a text uid",
         [](qdsdk& s) {
             // The same builder with a text value: the signed form looks no different in kind,
             // uid=guest001, but the body has to carry the value in quotes.
             return QDCreateRequestData(s).createDataWithUidAndPasswordAndNewAccount(sdk::ReplyValue::text("guest001"),
                                                                                     "pw1234", "walker2");
         },
         "appId=10001&type=5&uid=guest001&password=pw1234&newAccount=walker2&" TAIL_FIELDS,
         "36b35e6e67a16bee069bccecd4399408",
         R"({"appId":"10001","type":5,"uid":"guest001","password":"pw1234","newAccount":"walker2",)" TAIL_JSON "}",
         false},
        {"guest login signs an empty password", [](qdsdk& s) { return QDCreateRequestData(s).createGuestLoginData(); },
         "appId=10001&type=5&password=&" TAIL_FIELDS, "4b05b9f06f9ea5371607396788a56fc8",
         R"({"appId":"10001","type":5,"password":"",)" TAIL_JSON "}", false},
        {"mobile", [](qdsdk& s) { return QDCreateRequestData(s).createDataWithPhone("13800138000"); },
         "appId=10001&type=5&mobile=13800138000&" TAIL_FIELDS, "d91899168c19f689cbd1e1e3ea170b56",
         R"({"appId":"10001","type":5,"mobile":"13800138000",)" TAIL_JSON "}", false},
        {"mobile, code and password",
         [](qdsdk& s) {
             return QDCreateRequestData(s).createDataWithPhoneAndValidateCodeAndPassword("13800138000", "1234",
                                                                                         "abc123");
         },
         "appId=10001&type=5&mobile=13800138000&vcode=1234&password=abc123&" TAIL_FIELDS,
         "40c3fd892d2a8f57564908a848e5654f",
         R"({"appId":"10001","type":5,"mobile":"13800138000","vcode":"1234","password":"abc123",)" TAIL_JSON "}",
         false},
        {"ampersand, equals and bar are signed unescaped",
         [](qdsdk& s) { return QDCreateRequestData(s).createDataWithAccount("a&b=c|d"); },
         "appId=10001&type=5&account=a&b=c|d&" TAIL_FIELDS, "73aa18e52bb148057f893832961953ae",
         R"({"appId":"10001","type":5,"account":"a&b=c|d",)" TAIL_JSON "}", false},
        {"reset type is signed as digits and carried as a text",
         [](qdsdk& s) { return QDCreateRequestData(s).createDataWithAccountAndType("walker", 2); },
         "appId=10001&type=5&account=walker&resetType=2&" TAIL_FIELDS, "d267e893424166cb3e91ba69c9ee3f79",
         R"({"appId":"10001","type":5,"account":"walker","resetType":"2",)" TAIL_JSON "}", false},
        {"account, code and password",
         [](qdsdk& s) {
             return QDCreateRequestData(s).createDataWithAccountAndValidateCodeAndPassword("walker", "5678", "newpw1");
         },
         "appId=10001&type=5&account=walker&vcode=5678&password=newpw1&" TAIL_FIELDS,
         "7c87121e9fdc4c201998033073efa3fa",
         R"({"appId":"10001","type":5,"account":"walker","vcode":"5678","password":"newpw1",)" TAIL_JSON "}", false},
        {"real-name initialisation has no ext", [](qdsdk& s) { return QDCreateRequestData(s).createDataForRealNameInit(); },
         "appId=10001&type=5&version=2.2.7&ip=192.168.1.7&mac=" AD_ID "&imei=IMEI1", "c1ed3bfb95781d681271f4fa5fe606e3",
         R"({"appId":"10001","type":5,"version":"2.2.7","ip":"192.168.1.7","mac":")" AD_ID R"(","imei":"IMEI1"})",
         false},
        {"real-name save signs the card type before the number and Chinese as UTF-8",
         [](qdsdk& s) {
             // The arguments give the card number before the card type, while the signed text puts
             // cardType=1 before cardNum. Both are passed as texts, so an exchange of the two
             // would show only in the results.
             return QDCreateRequestData(s).createDataWithAccountAndRealNameAndCardNumAndCardType(
                 "walker", "张三", "110101199001011234", "1");
         },
         "appId=10001&type=5&account=walker&realName=张三&cardType=1&cardNum=110101199001011234&" TAIL_FIELDS,
         "958e3c27aa4a228dfc32ca50d9091127",
         R"({"appId":"10001","type":5,"account":"walker","realName":"张三","cardType":"1",)"
         R"("cardNum":"110101199001011234",)" TAIL_JSON "}",
         false},
        {"payment signs five fields and carries type, ext and version unsigned",
         [](qdsdk& s) {
             // The price goes in as the number 600 and comes out as the text "600" in the body.
             // The signed text ends with goodsName and leaves out the usual ending, so the device
             // fields play no part in this signature.
             return QDCreateRequestData(s).createDataWithCpOrderIdAndUidAndPriceAndGoodsName("ORD1", "u1", 600,
                                                                                             "行者金币");
         },
         "appId=10001&cpOrderId=ORD1&uid=u1&price=600&goodsName=行者金币", "78f7932e5e6066bf3e3c4ef4baccbef0",
         R"({"appId":"10001","cpOrderId":"ORD1","uid":"u1","price":"600","goodsName":"行者金币","type":5,"ext":"e",)"
         R"("version":"2.2.7"})",
         false},
        {"prepaid card",
         [](qdsdk& s) {
             // The three numbers are card type 3, price 1500 and card price 20, in that order.
             // They are all carried as texts, and a swap would still compile, so the expected text
             // is what pins their places.
             return QDCreateRequestData(s)
                 .createDataWithCpOrderIdAndUidAndCardTypeAndPriceAndCardPriceAndCardNoAndCardPassword(
                     "ORD2", "u1", 3, 1500, 20, "1234567890", "p@ss");
         },
         "appId=10001&cpOrderId=ORD2&uid=u1&cardType=3&price=1500&cardPrice=20&cardNo=1234567890&cardPassword=p@ss",
         "f2e6608c314684902cc9bef76ae4f6bd",
         R"({"appId":"10001","cpOrderId":"ORD2","uid":"u1","cardType":"3","price":"1500","cardPrice":"20",)"
         R"("cardNo":"1234567890","cardPassword":"p@ss","type":5,"ext":"e","version":"2.2.7"})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, since a facade keeps state between builds, such as the
        // advertising id.
        SdkWithDevice s;
        const SignedBody out = c.build(*s.facade);
        EXPECT_EQ(out.signedFields, c.signedFields);
        EXPECT_EQ(out.sign, c.sign);
        // Comparing parsed JSON ignores spacing and member order but not kinds: 5 and "5" differ.
        // Whole-object equality also fails on an extra or a lacking member, so a new body field
        // needs its place in the table.
        json expected = json::parse(c.bodyWithoutSign);
        expected["sign"] = c.sign;
        EXPECT_EQ(json::parse(out.body), expected);
        // Both sides are truth values: the left one is true when the body has no line feed. The
        // body is printed on failure because the comparison alone would show only true or false.
        EXPECT_EQ(out.body.find('\n') == std::string::npos, c.compact) << out.body;
        // The app key is shared with the server and must not travel in the request.
        EXPECT_EQ(out.body.find("testkey"), std::string::npos);
    }
}

struct DeviceCase {
    const char* name;
    std::function<void(support_sdk::FakeSdkDevice&)> setUp;
    const char* signedFields;
    // May be null, in which case only the signed text is compared.
    const char* sign;
};

TEST(RequestSigning, DeviceFieldsFollowTheSystemVersionAndTheInterfaceList) {
    const DeviceCase cases[] = {
        {"version 6.0 sends no advertising id",
         [](support_sdk::FakeSdkDevice& d) {
             // The fixture has already set an advertising id, so the empty mac= in the expected
             // text comes from the version and not from a lack of an id. The loopback address is
             // accepted as long as it is listed under en0.
             d.version = 6.0;
             d.interfaces = std::vector<sdk::InterfaceAddress>{{"en0", "127.0.0.1"}};
         },
         "appId=10001&type=5&account=abcd&password=123456&ext=e&version=2.2.7&ip=127.0.0.1&mac=&imei=IMEI1",
         "251d5df3d58020b8776507df1b9187ca"},
        {"no listing and no advertising id leave both empty",
         [](support_sdk::FakeSdkDevice& d) {
             // A listing that is absent altogether, unlike the empty list used at the end of this
             // test. Both must lead to ip= with nothing after it, and the field itself stays in
             // the text.
             d.interfaces.reset();
             d.advertisingId.clear();
         },
         "appId=10001&type=5&account=abcd&password=123456&ext=e&version=2.2.7&ip=&mac=&imei=IMEI1", nullptr},
        {"no address on the interface",
         [](support_sdk::FakeSdkDevice& d) {
             d.version = 6.0;
             // The address is usable but belongs to eth0. Only the name en0 counts, so ip stays
             // empty.
             d.interfaces = std::vector<sdk::InterfaceAddress>{{"eth0", "10.1.1.1"}};
         },
         "appId=10001&type=5&account=abcd&password=123456&ext=e&version=2.2.7&ip=&mac=&imei=IMEI1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SdkWithDevice s(c.setUp);
        const SignedBody out = QDCreateRequestData(*s.facade).createDataWithAccountAndPassword("abcd", "123456");
        EXPECT_EQ(out.signedFields, c.signedFields);
        if (c.sign) {
            EXPECT_EQ(out.sign, c.sign);
        }
    }
    // The guest vector of the same device without an address.
    SdkWithDevice s([](support_sdk::FakeSdkDevice& d) {
        // The list exists but has no entries, and the version rules out the id, so this signature
        // covers an empty ip and an empty mac together with the empty guest password.
        d.version = 6.0;
        d.interfaces = std::vector<sdk::InterfaceAddress>{};
    });
    EXPECT_EQ(QDCreateRequestData(*s.facade).createGuestLoginData().sign, "7bb4f3b03e4e1896371fb86f7242887e");
}

TEST(RequestSigning, AdvertisingIdIsAskedOnceAndConfigurationIsReadAfresh) {
    SdkWithDevice s;
    // This build has to come before the device gets its new id, because it is the one that makes
    // the facade ask for the id and keep it.
    const SignedBody first = QDCreateRequestData(*s.facade).createDataWithAccountPrer();
    s.device->advertisingId = "11111111-2222-3333-4444-555555555555";
    s.facade->setExt("e2");
    const SignedBody second = QDCreateRequestData(*s.facade).createDataWithAccountPrer();
    EXPECT_NE(first.signedFields.find("mac=" AD_ID), std::string::npos);
    EXPECT_NE(second.signedFields.find("mac=" AD_ID), std::string::npos);
    // The ampersand after e2 marks the end of the value, so a longer value that merely begins with
    // e2 would not pass. Together with the line above it shows a kept id and a fresh ext in one
    // signed text.
    EXPECT_NE(second.signedFields.find("ext=e2&"), std::string::npos);
}

}  // namespace
