// Number text without the C formatter: the number reader and writer of the interpreter, and the
// locale's decimal point for texts that the float conversions of the string library make.
#include "engine_script/number_text.h"

#include <ctype.h>
#include <langinfo.h>
#include <locale.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <cstdint>

namespace script {

namespace {

// Decimal integers of up to 15 digits, with optional blanks around them and an optional sign:
// exact in a double, so they need no strtod. False for every other text.
bool plainInteger(const char* s, lua_Number* result) {
    if (static_cast<unsigned>(*s - '0') < 10u) {  // digits only, the common case: no locale calls
        const char* digits = s;
        uint64_t v = 0;  // wraps past 15 digits, where it is not used
        for (unsigned d; (d = static_cast<unsigned>(*s - '0')) < 10u; s++) v = v * 10 + d;
        if (*s == '\0' && s - digits <= 15) {
            *result = static_cast<lua_Number>(v);
            return true;
        }
        s = digits;
    }
    while (isspace(static_cast<unsigned char>(*s))) s++;
    bool neg = *s == '-';
    if (*s == '-' || *s == '+') s++;
    const char* digits = s;
    uint64_t v = 0;
    while (*s >= '0' && *s <= '9' && s - digits < 15) v = v * 10 + static_cast<unsigned>(*s++ - '0');
    if (s == digits) return false;
    while (isspace(static_cast<unsigned char>(*s))) s++;
    if (*s != '\0') return false;
    *result = neg ? -static_cast<lua_Number>(v) : static_cast<lua_Number>(v);
    return true;
}

// The "C" locale, for numerals that read the same in every locale.
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

bool readNumber(const char* s, lua_Number* result, bool anyLocale) {
    if (plainInteger(s, result)) return true;
    char* endptr;
    locale_t c = anyLocale ? cLocale() : nullptr;
    *result = c != nullptr ? strtod_l(s, &endptr, c) : strtod(s, &endptr);
    if (endptr == s) return false;
    if (*endptr == 'x' || *endptr == 'X') *result = static_cast<lua_Number>(strtoul(s, &endptr, 16));
    if (*endptr == '\0') return true;
    while (isspace(static_cast<unsigned char>(*endptr))) endptr++;
    return *endptr == '\0';
}

}  // namespace

bool str2number(const char* s, lua_Number* result) {
    return readNumber(s, result, false);
}

bool str2numberC(const char* s, lua_Number* result) {
    return readNumber(s, result, true);
}

namespace {

// Digits of v at the end of the field (of 20 bytes or more) that ends at end; returns the first.
char* writeDigits(char* end, uint64_t v) {
    static const char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char* p = end;
    while (v >= 100) {
        unsigned d = static_cast<unsigned>(v % 100) * 2;
        v /= 100;
        *--p = kPairs[d + 1];
        *--p = kPairs[d];
    }
    if (v >= 10) {
        unsigned d = static_cast<unsigned>(v) * 2;
        *--p = kPairs[d + 1];
        *--p = kPairs[d];
    } else {
        *--p = static_cast<char>('0' + v);
    }
    return p;
}

// The eight decimal digits of v < 10^8 (leading zeros included) as byte values 0..9, the first
// digit in the lowest byte: the halves, quarters and single digits are split in parallel lanes
// (x * 5243 >> 19 is x / 100 below 43699, x * 103 >> 10 is x / 10 below 179).
uint64_t eightDigits(uint32_t v) {
    uint64_t x = (v / 10000) | (static_cast<uint64_t>(v % 10000) << 32);
    uint64_t q = ((x * 5243) >> 19) & 0x0000007F0000007Full;
    x = q | ((x - q * 100) << 16);
    q = ((x * 103) >> 10) & 0x000F000F000F000Full;
    return q | ((x - q * 10) << 8);
}

}  // namespace

size_t writeUnsigned(char* out, uint64_t v) {
    constexpr uint64_t kE8 = 100000000;
    constexpr uint64_t kAscii = 0x3030303030303030ull;
    if (v == 0) {
        memcpy(out, "0", 2);
        return 1;
    }
    // the leading group without its leading zeros, then whole groups of eight
    uint64_t groups[3];
    int n = 0;
    for (; v >= kE8; v /= kE8) groups[n++] = v % kE8;
    uint64_t x = eightDigits(static_cast<uint32_t>(v));
    int zeros = __builtin_ctzll(x) / 8;
    x = (x | kAscii) >> (8 * zeros);  // the bytes shifted in are the terminating zeros
    memcpy(out, &x, 8);
    size_t len = static_cast<size_t>(8 - zeros);
    while (n > 0) {
        x = eightDigits(static_cast<uint32_t>(groups[--n])) | kAscii;
        memcpy(out + len, &x, 8);
        len += 8;
    }
    out[len] = '\0';
    return len;
}

size_t localizeDecimalPoint(char* buff, size_t len, size_t cap) {
    const char* dp = nl_langinfo(RADIXCHAR);
    if (dp[0] == '.' && dp[1] == '\0') return len;
    char* dot = static_cast<char*>(memchr(buff, '.', len));
    if (dot == nullptr) return len;
    size_t dpl = strlen(dp);
    if (len - 1 + dpl + 1 > cap) return len;  // no room: keep the "."
    memmove(dot + dpl, dot + 1, static_cast<size_t>(buff + len - dot - 1) + 1);
    memcpy(dot, dp, dpl);
    return len - 1 + dpl;
}

size_t fixedText(char* buff, double a, int precision) {
    static constexpr uint64_t kPow10[] = {1u,
                                          10u,
                                          100u,
                                          1000u,
                                          10000u,
                                          100000u,
                                          1000000u,
                                          10000000u,
                                          100000000u,
                                          1000000000u,
                                          10000000000u,
                                          100000000000u,
                                          1000000000000u,
                                          10000000000000u,
                                          100000000000000u,
                                          1000000000000000u,
                                          10000000000000000u,
                                          100000000000000000u,
                                          1000000000000000000u,
                                          10000000000000000000u};
    if (precision < 0 || precision > 19) return 0;
    // a = m * 2^e exactly
    uint64_t bits;
    memcpy(&bits, &a, sizeof bits);
    auto biased = static_cast<int>((bits >> 52) & 0x7ff);
    uint64_t m = bits & ((uint64_t{1} << 52) - 1);
    int e = -1074;
    if (biased != 0) {
        m |= uint64_t{1} << 52;
        e = biased - 1075;
    }
    // q = a * 10^precision rounded to the nearest integer, ties to even
    using u128 = unsigned __int128;
    u128 scaled = static_cast<u128>(m) * kPow10[precision];  // below 2^117
    u128 q;
    if (e >= 0) {
        if (e >= 64 || (scaled >> (64 - e)) != 0) return 0;
        q = scaled << e;
    } else if (-e >= 118) {
        q = 0;  // below half of the last digit
    } else {
        int s = -e;
        q = scaled >> s;
        u128 rest = scaled & ((u128{1} << s) - 1);
        u128 half = u128{1} << (s - 1);
        if (rest > half || (rest == half && (q & 1) != 0)) q++;
    }
    if ((q >> 64) != 0) return 0;
    auto v = static_cast<uint64_t>(q);
    char field[24];
    char* end = field + sizeof field;
    char* o = buff;
    char* first = writeDigits(end, v / kPow10[precision]);
    size_t l = static_cast<size_t>(end - first);
    o = static_cast<char*>(memcpy(o, first, l)) + l;
    if (precision > 0) {
        *o++ = '.';
        first = writeDigits(end, v % kPow10[precision]);
        l = static_cast<size_t>(end - first);
        size_t zeros = static_cast<size_t>(precision) - l;
        o = static_cast<char*>(memset(o, '0', zeros)) + zeros;
        o = static_cast<char*>(memcpy(o, first, l)) + l;
    }
    *o = '\0';
    return static_cast<size_t>(o - buff);
}

int number2str(char* buff, lua_Number n) {
    // integral values of at most 14 digits: %.14g writes them as plain integers
    if (n > -1e14 && n < 1e14) {
        auto i = static_cast<int64_t>(n);
        if (static_cast<lua_Number>(i) == n && !(i == 0 && signbit(n))) {
            char* o = buff;
            if (i < 0) *o++ = '-';
            return static_cast<int>(o - buff + writeUnsigned(o, static_cast<uint64_t>(i < 0 ? -i : i)));
        }
    }
    if (!isfinite(n)) {
        const char* text = isnan(n) ? "nan" : "inf";
        int l = 0;
        if (signbit(n)) buff[l++] = '-';
        memcpy(buff + l, text, 4);
        return l + 3;
    }
    // the same digits as "%.14g", without the C formatter's slow multiple-precision path
    auto res = std::to_chars(buff, buff + LUAI_MAXNUMBER2STR - 1, n, std::chars_format::general, 14);
    *res.ptr = '\0';
    return static_cast<int>(
        localizeDecimalPoint(buff, static_cast<size_t>(res.ptr - buff), LUAI_MAXNUMBER2STR));
}

}  // namespace script
