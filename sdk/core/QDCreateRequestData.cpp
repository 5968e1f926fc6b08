/*
 * Builds the signed JSON bodies through one chained Signer. Each link adds a field to the text to
 * be signed and to the JSON object together, and finish() hashes the text and serialises the
 * object. The order of the links is the order of the signed text, so moving a link changes the
 * signature, while the JSON object sorts its own keys and looks the same apart from "sign". Device
 * and session values are read from the facade at the moment the chain runs.
 */
#include "sdk/core/QDCreateRequestData.h"

#include <vector>

#include "sdk/core/JsonText.h"
#include "sdk/core/QDDeviceTool.h"
#include "sdk/core/QDUserDefaultsTool.h"
#include "sdk/core/qdsdk.h"

namespace sdk {

namespace {

using nlohmann::json;

constexpr int kRequestType = 5;

// Collects the signed fields in order, then signs and serialises them.
class Signer {
public:
    // Keeps a reference to the facade, and the links return references to this object. Used as a
    // temporary it lasts to the end of the full expression, so a chain has to end in finish(),
    // which returns by value.
    explicit Signer(qdsdk& sdk) : sdk_(sdk) {}

    Signer& text(const char* key, const std::string& value) { return add(key, value, json(value)); }
    // An integer signed as its digits and carried as a JSON string of the same digits.
    Signer& digits(const char* key, long long value) {
        const std::string text = std::to_string(value);
        return add(key, text, json(text));
    }
    // Signs the plain text but carries the parsed JSON, so the value keeps its kind: json 1001
    // with plain 1001 signs "uid=1001" and stores a number, while json "1001" in quotes stores a
    // string. The false argument makes a parse error return a discarded value instead of throwing,
    // and the plain text is then stored as a string.
    Signer& value(const char* key, const ReplyValue& v) {
        json parsed = json::parse(v.json, nullptr, false);
        return add(key, v.plain, parsed.is_discarded() ? json(v.plain) : parsed);
    }
    Signer& appId() { return text("appId", sdk_.appId()); }
    Signer& type() { return add("type", std::to_string(kRequestType), json(kRequestType)); }
    Signer& version() { return text("version", kSdkVersion); }
    // "mac" carries the advertising identifier, and "imei" the value kept in user defaults. An
    // empty value is still signed, as in "ip=".
    Signer& deviceFields() {
        text("ip", QDDeviceTool::IP(sdk_));
        text("mac", QDDeviceTool::IDFA(sdk_));
        return text("imei", QDUserDefaultsTool(sdk_).getLoginImei());
    }
    // "ext", "version", "ip", "mac", "imei"
    Signer& tail() {
        text("ext", sdk_.ext());
        version();
        return deviceFields();
    }
    // A body member that the signature does not cover.
    Signer& unsignedMember(const char* key, json value) {
        // Leaves fields_ alone. A key that was already signed would be overwritten in the body and
        // no longer match the signed text.
        body_[key] = std::move(value);
        return *this;
    }

    SignedBody finish(bool compact = false) {
        SignedBody out;
        out.signedFields = fields_;
        // For appId 77 and type 5 the hashed text is "appId=77&type=5||" followed by the app key.
        // It is taken from fields_ and not from the JSON, so indentation and key order cannot
        // affect the signature.
        out.sign = QDMD5Tool::MD5(fields_ + "||" + sdk_.appKey());
        body_["sign"] = out.sign;
        out.body = dumpJson(body_, compact ? -1 : 2);
        return out;
    }

private:
    // The one place where signed text and body grow together. The separator goes before every
    // field but the first, so no "&" trails. A repeated key would be signed twice but kept once in
    // the body, so a chain names each key once.
    Signer& add(const char* key, const std::string& plain, json bodyValue) {
        if (!fields_.empty()) fields_ += '&';
        fields_ += key;
        fields_ += '=';
        fields_ += plain;
        body_[key] = std::move(bodyValue);
        return *this;
    }

    qdsdk& sdk_;
    std::string fields_;
    json body_ = json::object();
};

}  // namespace

// Body of the initialisation request, the one chain here that asks for compact JSON. It goes
// without "ext", so it calls version() and deviceFields() in place of tail().
SignedBody qdsdk::createDataWithPackage(const std::string& packageName) {
    return Signer(*this).appId().type().text("packageName", packageName).version().deviceFields().finish(true);
}

SignedBody QDCreateRequestData::createDataWithAccountAndPassword(const std::string& account,
                                                                 const std::string& password) {
    return Signer(sdk).appId().type().text("account", account).text("password", password).tail().finish();
}

SignedBody QDCreateRequestData::createDataWithAccountPrer() {
    return Signer(sdk).appId().type().tail().finish();
}

SignedBody QDCreateRequestData::createDataWithUidAndPasswordAndNewAccount(const ReplyValue& uid,
                                                                          const std::string& password,
                                                                          const std::string& newAccount) {
    return Signer(sdk)
        .appId()
        .type()
        .value("uid", uid)
        .text("password", password)
        .text("newAccount", newAccount)
        .tail()
        .finish();
}

// The empty password is still a signed field: "password=" stands in the text between "type" and
// "ext".
SignedBody QDCreateRequestData::createGuestLoginData() {
    return Signer(sdk).appId().type().text("password", "").tail().finish();
}

SignedBody QDCreateRequestData::createDataWithPhone(const std::string& mobile) {
    return Signer(sdk).appId().type().text("mobile", mobile).tail().finish();
}

SignedBody QDCreateRequestData::createDataWithPhoneAndValidateCodeAndPassword(const std::string& mobile,
                                                                              const std::string& vcode,
                                                                              const std::string& password) {
    return Signer(sdk)
        .appId()
        .type()
        .text("mobile", mobile)
        .text("vcode", vcode)
        .text("password", password)
        .tail()
        .finish();
}

SignedBody QDCreateRequestData::createDataWithAccount(const std::string& account) {
    return Signer(sdk).appId().type().text("account", account).tail().finish();
}

SignedBody QDCreateRequestData::createDataWithAccountAndType(const std::string& account, int resetType) {
    return Signer(sdk).appId().type().text("account", account).digits("resetType", resetType).tail().finish();
}

SignedBody QDCreateRequestData::createDataWithAccountAndValidateCodeAndPassword(const std::string& account,
                                                                                const std::string& vcode,
                                                                                const std::string& password) {
    return Signer(sdk)
        .appId()
        .type()
        .text("account", account)
        .text("vcode", vcode)
        .text("password", password)
        .tail()
        .finish();
}

SignedBody QDCreateRequestData::createDataForRealNameInit() {
    return Signer(sdk).appId().type().version().deviceFields().finish();
}

// All four parameters are strings and cardNum comes before cardType, the reverse of the signed
// order, so swapped arguments would compile unnoticed.
SignedBody QDCreateRequestData::createDataWithAccountAndRealNameAndCardNumAndCardType(const std::string& account,
                                                                                      const std::string& realName,
                                                                                      const std::string& cardNum,
                                                                                      const std::string& cardType) {
    return Signer(sdk)
        .appId()
        .type()
        .text("account", account)
        .text("realName", realName)
        .text("cardType", cardType)
        .text("cardNum", cardNum)
        .tail()
        .finish();
}

SignedBody QDCreateRequestData::createDataWithCpOrderIdAndUidAndPriceAndGoodsName(const std::string& cpOrderId,
                                                                                  const std::string& uid,
                                                                                  long long price,
                                                                                  const std::string& goodsName) {
    // With sample values the signed text is "appId=77&cpOrderId=A1&uid=9&price=600&goodsName=Gem".
    // Using type() or version() here would add those fields to it and change the signature, hence
    // the unsigned members.
    return Signer(sdk)
        .appId()
        .text("cpOrderId", cpOrderId)
        .text("uid", uid)
        .digits("price", price)
        .text("goodsName", goodsName)
        .unsignedMember("type", kRequestType)
        .unsignedMember("ext", sdk.ext())
        .unsignedMember("version", kSdkVersion)
        .finish();
}

SignedBody QDCreateRequestData::createDataWithCpOrderIdAndUidAndCardTypeAndPriceAndCardPriceAndCardNoAndCardPassword(
    const std::string& cpOrderId, const std::string& uid, int cardType, long long price, int cardPrice,
    const std::string& cardNo, const std::string& cardPassword) {
    return Signer(sdk)
        .appId()
        .text("cpOrderId", cpOrderId)
        .text("uid", uid)
        .digits("cardType", cardType)
        .digits("price", price)
        .digits("cardPrice", cardPrice)
        .text("cardNo", cardNo)
        .text("cardPassword", cardPassword)
        .unsignedMember("type", kRequestType)
        .unsignedMember("ext", sdk.ext())
        .unsignedMember("version", kSdkVersion)
        .finish();
}

}  // namespace sdk
