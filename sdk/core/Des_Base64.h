#pragma once
// The stored-password cipher: DES in ECB mode with PKCS#7 padding under the first 8 bytes of a key
// text (zero-filled when shorter), then standard Base64 with "=" padding and no line breaks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sdk {

using Bytes = std::vector<uint8_t>;

class Des_Base64 {
public:
    // The Base64 text of the enciphered UTF-8 text; "" for nothing, an empty text or a cipher error.
    static std::string base64StringFromText(const std::optional<std::string>& text, const std::string& key);
    // The deciphered text; "" for nothing or an empty text; nothing when the text does not decode,
    // does not decipher under the key, or is not UTF-8 once deciphered.
    static std::optional<std::string> textFromBase64String(const std::optional<std::string>& base64,
                                                           const std::string& key);

    // Nothing when the cipher reports an error (bad length or padding on deciphering).
    static std::optional<Bytes> DESEncrypt(const Bytes& data, const std::string& key);
    static std::optional<Bytes> DESDecrypt(const Bytes& data, const std::string& key);

    static std::string base64EncodedStringFrom(const Bytes& data);
    // White space and "=" are skipped wherever they stand; any other character outside the
    // alphabet, a non-ASCII byte or a final group of one character gives nothing.
    static std::optional<Bytes> dataWithBase64EncodedString(const std::string& text);
};

}  // namespace sdk
