#pragma once
// Bodies of the requests to the account and payment servers. Each is one JSON object of the signed
// fields plus "sign", the MD5 of "k1=v1&k2=v2...||appKey" in the builder's fixed order with values
// inserted unchanged. The common tail is "ext", "version", "ip", "mac", "imei"; "type" is the number
// 5 (signed as "5"). The app key never enters a body. A sender makes a fresh builder per request.
// Main thread only.

#include <string>

#include "sdk/core/QDReply.h"

namespace sdk {

class qdsdk;

struct SignedBody {
    std::string signedFields;  // "k1=v1&...&kn=vn", the signed text without "||" and the key
    std::string sign;          // 32 lower-case hexadecimal digits
    std::string body;          // UTF-8 JSON text
};

// Endpoint paths, joined to the account base unless named pay.
namespace path {
inline constexpr const char* kInit = "/init";
inline constexpr const char* kLogin = "/login/v3/nlogin";
inline constexpr const char* kPreRegister = "/register/v2/prer";
inline constexpr const char* kRegister = "/register/v2/r";
inline constexpr const char* kBindGuest = "/register/v2/g";
inline constexpr const char* kGuestLogin = "/register/g";
inline constexpr const char* kRegisterCode = "/register/v2/rvcode";
inline constexpr const char* kMobileRegister = "/register/v2/mr";
inline constexpr const char* kRecoverFind = "/retrievePwd/a";
inline constexpr const char* kRecoverChoose = "/retrievePwd/b";
inline constexpr const char* kRecoverCodeByAccountPhone = "/retrievePwd/v2/a";
inline constexpr const char* kRecoverCodeByMobile = "/retrievePwd/v2/b";
inline constexpr const char* kRecoverResetByMobile = "/retrievePwd/v2/c";
inline constexpr const char* kRecoverResetByAccount = "/retrievePwd/v2/d";
inline constexpr const char* kRealNameInit = "/realname/initInfo";
inline constexpr const char* kRealNameSave = "/realname/save";
inline constexpr const char* kPayAlipay = "/pay/sign/alipay";
inline constexpr const char* kPayUnionpay = "/pay/sign/unionpay";
inline constexpr const char* kPayWeixin = "/pay/sign/weixinpay";
inline constexpr const char* kPayCard = "/pay/sign/szf";
}  // namespace path

class QDCreateRequestData {
public:
    explicit QDCreateRequestData(qdsdk& sdk) : sdk(sdk) {}

    // "/login/v3/nlogin"
    SignedBody createDataWithAccountAndPassword(const std::string& account, const std::string& password);
    // "/register/v2/prer"
    SignedBody createDataWithAccountPrer();
    // "/register/v2/r", "/register/v2/g"; the uid keeps the JSON kind it came with.
    SignedBody createDataWithUidAndPasswordAndNewAccount(const ReplyValue& uid, const std::string& password,
                                                         const std::string& newAccount);
    // "/register/g"; "password" is always empty.
    SignedBody createGuestLoginData();
    // "/register/v2/rvcode", "/retrievePwd/v2/a", "/retrievePwd/v2/b"
    SignedBody createDataWithPhone(const std::string& mobile);
    // "/register/v2/mr", "/retrievePwd/v2/c"
    SignedBody createDataWithPhoneAndValidateCodeAndPassword(const std::string& mobile, const std::string& vcode,
                                                             const std::string& password);
    // "/retrievePwd/a"
    SignedBody createDataWithAccount(const std::string& account);
    // "/retrievePwd/b"; resetType 1 for SMS, 2 for mail, carried as a JSON string of digits.
    SignedBody createDataWithAccountAndType(const std::string& account, int resetType);
    // "/retrievePwd/v2/d"
    SignedBody createDataWithAccountAndValidateCodeAndPassword(const std::string& account, const std::string& vcode,
                                                               const std::string& password);
    // "/realname/initInfo"; no "ext".
    SignedBody createDataForRealNameInit();
    // "/realname/save"; signed with "cardType" before "cardNum".
    SignedBody createDataWithAccountAndRealNameAndCardNumAndCardType(const std::string& account,
                                                                     const std::string& realName,
                                                                     const std::string& cardNum,
                                                                     const std::string& cardType);
    // "/pay/sign/alipay", "/pay/sign/unionpay", "/pay/sign/weixinpay": signs "appId", "cpOrderId",
    // "uid", "price", "goodsName"; adds "type", "ext" and "version" unsigned and no device fields.
    SignedBody createDataWithCpOrderIdAndUidAndPriceAndGoodsName(const std::string& cpOrderId, const std::string& uid,
                                                                 long long price, const std::string& goodsName);
    // "/pay/sign/szf": signs "appId", "cpOrderId", "uid", "cardType", "price", "cardPrice", "cardNo",
    // "cardPassword" (the integers as JSON strings of digits); "type", "ext", "version" unsigned.
    SignedBody createDataWithCpOrderIdAndUidAndCardTypeAndPriceAndCardPriceAndCardNoAndCardPassword(
        const std::string& cpOrderId, const std::string& uid, int cardType, long long price, int cardPrice,
        const std::string& cardNo, const std::string& cardPassword);

    qdsdk& sdk;
};

}  // namespace sdk
