// The stored-password cipher against published DES vectors and records made with another DES
// implementation, and Base64 against RFC 4648 with the decoder's own rules.

#include <gtest/gtest.h>

#include <cstdio>

#include "sdk/core/Des_Base64.h"

namespace {

using sdk::Bytes;
using sdk::Des_Base64;

// Turns pairs of hex digits into bytes, so "3fa4" gives 0x3f and 0xa4. The test of p[0] before
// p[1] stops at the terminator without reading past it; an odd last digit is dropped, and a pair
// that is not hex yields 0.
Bytes hex(const char* text) {
    Bytes out;
    for (const char* p = text; p[0] && p[1]; p += 2) {
        unsigned v = 0;
        std::sscanf(p, "%2x", &v);
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// Copies by length, so the terminator is not included and UTF-8 text goes in byte for byte.
Bytes bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

struct DesVector {
    const char* name;
    // Built from a literal, so a zero byte inside a key would cut it short; the keys below have
    // none.
    std::string key;
    Bytes plain;
    Bytes cipher;  // without the padding block
};

TEST(StoredPasswordCipher, MatchesPublishedDesVectorsAndPadsAFullBlock) {
    const DesVector vectors[] = {
        {"FIPS 81 ECB example", "\x01\x23\x45\x67\x89\xab\xcd\xef", bytes("Now is the time for all "),
         hex("3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53")},
        {"textbook key 133457799BBCDFF1", "\x13\x34\x57\x79\x9b\xbc\xdf\xf1", hex("0123456789abcdef"),
         hex("85e813540f0ab405")},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.name);
        auto out = Des_Base64::DESEncrypt(v.plain, v.key);
        ASSERT_TRUE(out);
        // A whole number of blocks in, so PKCS#7 adds one block of eights.
        ASSERT_EQ(out->size(), v.cipher.size() + 8);
        // Only the leading blocks are compared with the published text: 24 bytes in give 32 out,
        // of which the last 8 are padding. Deciphering then has to strip these to return the plain
        // text.
        EXPECT_EQ(Bytes(out->begin(), out->begin() + v.cipher.size()), v.cipher);
        auto back = Des_Base64::DESDecrypt(*out, v.key);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, v.plain);
    }
}

struct RecordCase {
    const char* name;
    std::string password;
    std::string key;
    const char* stored;  // written by another DES implementation
};

TEST(StoredPasswordCipher, RecordsMatchAnotherImplementationBothWays) {
    // A password of 6 bytes fills one block with padding, which is 12 Base64 characters; one of 8
    // bytes needs two blocks, which is 24. The first and third cases share one stored text because
    // the key bytes after the eighth are ignored. The two Chinese characters take 3 bytes each and
    // so fit one block.
    const RecordCase cases[] = {
        {"short password", "123456", "abcdefgh", "sHTd/9exYuk="},
        {"eight bytes take a full padding block", "12345678", "abcdefgh", "IcYNpTQki84kG8keXlWz1g=="},
        {"only the first 8 bytes of an 11-character key count", "123456", "abcdefghxyz", "sHTd/9exYuk="},
        {"a short key is filled with zero bytes", "123456", "abc", "kfwFUFeXFGs="},
        {"UTF-8 bytes of a Chinese password", "行者", "abcdefgh", "gDeFn7263TE="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Des_Base64::base64StringFromText(c.password, c.key), c.stored);
        EXPECT_EQ(Des_Base64::textFromBase64String(std::string(c.stored), c.key), c.password);
    }
}

// The two kinds of nothing are kept apart: an absent or empty record reads as empty text, while a
// record that is there but cannot be read gives no value at all.
TEST(StoredPasswordCipher, EmptyInputGivesEmptyTextAndUnreadableRecordsGiveNothing) {
    EXPECT_EQ(Des_Base64::base64StringFromText(std::nullopt, "abcdefgh"), "");
    EXPECT_EQ(Des_Base64::base64StringFromText(std::string(), "abcdefgh"), "");
    EXPECT_EQ(Des_Base64::textFromBase64String(std::nullopt, "abcdefgh"), "");
    EXPECT_EQ(Des_Base64::textFromBase64String(std::string(), "abcdefgh"), "");

    struct Unreadable {
        const char* name;
        std::string stored;
        std::string key;
    };
    // Each case fails at a different stage. A star is outside the Base64 alphabet; 8 characters
    // decode to only 6 bytes, which is no whole block; padding characters alone decode to no
    // bytes; the wrong key spoils the padding; and the last two decipher well but fail the UTF-8
    // check.
    const Unreadable cases[] = {
        {"not Base64", "sHTd/9ex*uk=", "abcdefgh"},
        {"not a whole block", "sHTd/9ex", "abcdefgh"},
        {"only padding characters", "====", "abcdefgh"},
        {"padding wrong under another key", "sHTd/9exYuk=", "hgfedcba"},
        // Blocks enciphered with valid padding around bytes that are not UTF-8 (0xFF; the overlong 0xC0 0xAF).
        {"deciphers to a byte that is never UTF-8", "sNayNKGTNiw=", "abcdefgh"},
        {"deciphers to an overlong sequence", "fS7n6P5tHi4=", "abcdefgh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Des_Base64::textFromBase64String(c.stored, c.key), std::nullopt);
    }
    // Enciphered data holds at least one padding block, so zero bytes cannot be a valid record at
    // this level either.
    EXPECT_EQ(Des_Base64::DESDecrypt(Bytes{}, "abcdefgh"), std::nullopt);
}

TEST(Base64, EncodesTheRfcVectors) {
    const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(Des_Base64::base64EncodedStringFrom(bytes(plain)), encoded);
        EXPECT_EQ(Des_Base64::dataWithBase64EncodedString(encoded), bytes(plain));
    }
    // The bits of fb ff split into 62, 63 and 60, written "+", "/" and "8". This covers the last
    // two characters of the alphabet, which the vectors above do not reach.
    EXPECT_EQ(Des_Base64::base64EncodedStringFrom(hex("fbff")), "+/8=");
}

TEST(Base64, DecoderSkipsBlanksAndPaddingAnywhereAndRejectsEverythingElse) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> decoded;
    };
    // Groups are counted after blanks and padding have been dropped, so "Zm=9v" is the full group
    // "Zm9v". A last group of two or three characters carries one or two bytes; a single one has
    // just 6 bits, less than a byte, and is refused. Padding alone is a valid text of no bytes,
    // which differs from a refusal.
    const Case cases[] = {
        {"blanks and line breaks between groups", "Zm9v YmFy\r\n", "foobar"},
        {"padding in the middle", "Zm=9v", "foo"},
        {"tab inside a group", "Zm\t9vYg", "foob"},
        {"final group of two characters", "Zg", "f"},
        {"final group of three characters", "Zm8", "fo"},
        {"padding alone", "==", ""},
        {"final group of one character", "Zm9vY", std::nullopt},
        {"character outside the alphabet", "Zm9v!", std::nullopt},
        {"URL-safe alphabet is not this one", "-_8=", std::nullopt},
        {"non-ASCII", "Zm9v\xc3\xa9", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = Des_Base64::dataWithBase64EncodedString(c.text);
        if (c.decoded) {
            // Keeps a refused text from being dereferenced below.
            ASSERT_TRUE(out);
            EXPECT_EQ(*out, bytes(*c.decoded));
        } else {
            EXPECT_FALSE(out);
        }
    }
}

}  // namespace
