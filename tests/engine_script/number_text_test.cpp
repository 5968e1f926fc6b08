// Number text: the writer gives the C library's "%.14g" text, decimal point of the locale
// included; the reader and the lexer read numerals; in a locale with a comma as decimal point,
// source numerals still read with ".", while tostring and the float conversions of
// string.format follow the locale alike. The comma locale is compiled into a temporary folder.
#include <gtest/gtest.h>
#include <locale.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine_script/number_text.h"
#include "lib_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string cText(double v) {
    char buff[64];
    snprintf(buff, sizeof buff, "%.14g", v);
    return buff;
}

std::string ourText(double v) {
    char buff[LUAI_MAXNUMBER2STR];
    int len = script::number2str(buff, v);
    EXPECT_EQ(static_cast<size_t>(len), strlen(buff));
    return std::string(buff, static_cast<size_t>(len));
}

double fromBits(uint64_t bits) {
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

// Values where the two ways to write numbers part: integers at the 14-digit edge, powers of 2
// and 10 across the whole range, subnormals, ties at the 15th digit, random bit patterns and
// random short decimals.
std::vector<double> writerValues() {
    std::vector<double> v = {0.0,     -0.0,    1,      -1,      0.1,          1.0 / 3,    2.0 / 3, 1e14 - 1,
                             -1e14 + 1, 1e14, -1e14,  1e14 + 1, 123456789012345.0, 99999999999999.5,
                             9007199254740992.0, 5e-324, -5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                             INFINITY, -INFINITY, NAN,   -NAN,    0.5,          1.5,        2.5,     1e-5,
                             1e-4,    0.0001234, 123456.7};
    for (int e = -1074; e <= 1023; e++) v.push_back(ldexp(1.0, e));
    for (int e = -323; e <= 308; e++) v.push_back(pow(10.0, e));
    std::mt19937_64 rng(14);
    for (int i = 0; i < 60000; i++) v.push_back(fromBits(rng()));
    for (int i = 0; i < 60000; i++) {
        double x = static_cast<double>(rng() % 100000000000000000ull) / pow(10.0, static_cast<double>(rng() % 30));
        v.push_back(rng() % 2 ? x : -x);
        v.push_back(static_cast<double>(static_cast<int64_t>(rng() % 200000000000000ull) - 100000000000000ll));
        // a 15th digit of 5: the rounding of the digit before it decides
        v.push_back((static_cast<double>(rng() % 100000000000000ull) * 10 + 5) * pow(10.0, static_cast<double>(rng() % 40) - 20));
    }
    return v;
}

TEST(NumberWriter, GivesTheTextOfTheCLibrary) {
    int checked = 0;
    for (double x : writerValues()) {
        ASSERT_EQ(ourText(x), cText(x)) << "bits of the value: " << std::hex << [&] {
            uint64_t b;
            memcpy(&b, &x, sizeof b);
            return b;
        }();
        checked++;
    }
    EXPECT_GT(checked, 180000);
}

// Fixed notation written with integers: every precision it takes, against printf, over the
// writer's values plus exact binary ties (k/2^n), quotients like i/7 and values around 2^64 once
// scaled, where it must hand over (return 0) instead of giving wrong digits.
TEST(FixedText, GivesTheDigitsOfTheCLibraryOrHandsOver) {
    std::vector<double> special;
    for (int i = 1; i < 4000; i++) {
        special.push_back(i / 7.0);
        special.push_back(i / 8.0);
        special.push_back(i / 1024.0);
        special.push_back(i * 0.005);
    }
    for (int p = 0; p <= 19; p++) {
        double edge = 18446744073709551616.0 / pow(10.0, p);
        for (double f : {0.999999, 0.9999999999, 1.0, 1.0000001}) special.push_back(edge * f);
    }
    int written = 0, handedOver = 0;
    char ours[script::kMaxFixedText];
    char theirs[400];
    auto check = [&](double x, int p) {
        double a = fabs(x);
        size_t len = script::fixedText(ours, a, p);
        if (len == 0) {
            handedOver++;
            return true;
        }
        snprintf(theirs, sizeof theirs, "%.*f", p, a);
        EXPECT_STREQ(ours, theirs) << "precision " << p << " of " << cText(a);
        EXPECT_EQ(len, strlen(theirs));
        written++;
        return strcmp(ours, theirs) == 0;
    };
    for (double x : special)
        for (int p = 0; p <= 20; p++) ASSERT_TRUE(check(x, p));
    for (double x : writerValues()) {
        if (!std::isfinite(x)) continue;
        for (int p : {0, 1, 2, 5, 9, 14, 19, 20}) ASSERT_TRUE(check(x, p));
    }
    EXPECT_GT(written, 500000);
    EXPECT_GT(handedOver, 100000);  // large values and precision 20
}

// Digits are written eight at a time: every digit count, the ends of each count and random
// values, against to_chars.
TEST(UnsignedWriter, GivesTheDecimalDigits) {
    std::vector<uint64_t> values = {0, UINT64_MAX, UINT64_MAX - 1};
    for (uint64_t p = 1; p <= UINT64_MAX / 10; p *= 10)
        for (uint64_t d : {p - 1, p, p + 1, 2 * p - 1, 9 * p + p - 1}) values.push_back(d);
    std::mt19937_64 rng(8);
    for (int i = 0; i < 100000; i++) values.push_back(rng() >> (rng() % 64));
    for (uint64_t v : values) {
        char ours[script::kMaxUnsignedText];
        memset(ours, 'x', sizeof ours);
        size_t len = script::writeUnsigned(ours, v);
        char theirs[24];
        size_t tlen = static_cast<size_t>(std::to_chars(theirs, theirs + sizeof theirs, v).ptr - theirs);
        ASSERT_EQ(std::string(ours, len), std::string(theirs, tlen)) << v;
        ASSERT_EQ(ours[len], '\0') << v;
    }
}

TEST(NumberReader, ReadsPlainAndOtherNumerals) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"10", true, 10},          {"  -7  ", true, -7},       {"+3", true, 3},
        {"0x10", true, 16},        {"1e2", true, 100},         {".5", true, 0.5},
        {"5.", true, 5},           {"123456789012345", true, 123456789012345.0},
        {"1234567890123456789", true, 1234567890123456789.0},  {"-0", true, -0.0},
        {"", false, 0},            {" ", false, 0},            {"-", false, 0},
        {"1x", false, 0},          {"1 2", false, 0},          {"abc", false, 0},
        {"12a", false, 0},         {"42 ", true, 42},          {"007", true, 7},
        {"1234567890123456", true, 1234567890123456.0},        {"1e", false, 0},
    };
    for (const Case& c : cases) {
        lua_Number n = -99;
        EXPECT_EQ(script::str2number(c.text, &n), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(n, c.value) << c.text;
            EXPECT_EQ(signbit(n), signbit(c.value)) << c.text;
        }
        lua_Number m = -99;
        EXPECT_EQ(script::str2numberC(c.text, &m), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(m, c.value) << c.text;
        }
    }
}

// A German locale (comma as decimal point), compiled once into a temporary folder that
// LOCPATH names; each test returns to the "C" locale.
class CommaLocaleTest : public LibTest {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/number_text_locale_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        built_ = std::system(cmd.c_str()) == 0;
        setenv("LOCPATH", dir_.c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("LOCPATH");
        fs::remove_all(dir_);
    }
    void SetUp() override {
        ASSERT_TRUE(built_) << "localedef could not build de_DE.UTF-8: the locales package is missing "
                               "(tools/install-deps installs it)";
        LibTest::SetUp();
        ASSERT_EQ(eval("os.setlocale('de_DE.UTF-8')"), "de_DE.UTF-8");
    }
    void TearDown() override {
        setlocale(LC_ALL, "C");
        LibTest::TearDown();
    }
    static fs::path dir_;
    static bool built_;
};

fs::path CommaLocaleTest::dir_;
bool CommaLocaleTest::built_ = false;

TEST_F(CommaLocaleTest, SourceNumeralsReadTheSameInEveryLocale) {
    EXPECT_EQ(eval("3.4 == 34 / 10, .4 == 4 / 10, 4. == 4, 1e3, 0x1F, 2.5e-1 * 4"), "true,true,true,1000,31,1");
    EXPECT_EQ(eval("loadstring('return 3,4')()"), "3,4");  // two numbers, as in every locale
    EXPECT_EQ(eval("select(2, loadstring('return 3.4.5'))"),
              "[string \"return 3.4.5\"]:1: malformed number near '3.4.5'");
}

TEST_F(CommaLocaleTest, TostringAndFormatFollowTheLocale) {
    EXPECT_EQ(eval("tostring(3.5), 7 / 2 .. '', 42 .. '', string.format('%.2f|%g|%e|%5.1f|%d', 3.25, 2.5, 0.5, 1, 7)"),
              "3,5,3,5,42,3,25|2,5|5,000000e-01|  1,0|7");
    // the writer and the float conversions give what the C library gives in this locale
    for (double x : {3.5, -0.125, 1.0 / 3, 1e-10, 123456.5, 1e100}) {
        char theirs[512];
        snprintf(theirs, sizeof theirs, "%.14g", x);
        EXPECT_EQ(ourText(x), theirs);
        for (const char* form : {"%.3f", "%g", "%-12.4e", "%+08.2f", "%G"}) {
            snprintf(theirs, sizeof theirs, form, x);
            lua_getglobal(L, "string");
            lua_getfield(L, -1, "format");
            lua_pushstring(L, form);
            lua_pushnumber(L, x);
            ASSERT_EQ(lua_pcall(L, 2, 1, 0), 0);
            EXPECT_EQ(show(-1), theirs) << form << " of " << x;
            lua_pop(L, 2);
        }
    }
}

}  // namespace
