// Locale-free number text: the same digits as the C library's printf in the
// "C" locale, and readers that take what strtod and strtoul take.
#include "codec/number_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "number_locale.hpp"

namespace kiv::codec {
namespace {

// The buffer has to hold the longest fixed form: DBL_MAX under "%f" has 309 digits before the
// point and, with a sign, 317 characters in all. The result follows the process locale, so it is a
// reference for the "C" form only while no other locale is set.
std::string printf_text(const char* format, double v) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Many values sit at a formatting border. With 15 general digits, 0.000123456 stays in fixed form
// while 1e-5 and 1e15 switch to an exponent; 0.125 is an exact tie at two decimals; 4.9e-324 is
// the smallest subnormal.
const double kValues[] = {0.0,      -0.0,     1.0,        -1.5,     0.1,
                          2.5,      1e-5,     1.25e-7,    123456.5, 1e15,
                          1e16,     1e20,     -1e-300,    DBL_MAX,  DBL_MIN,
                          4.9e-324, 1.0 / 3,  2.0 / 3,    0.125f,   3.4028234663852886e38,
                          0.5e-4,   99999.95, 0.000123456};

TEST(NumberText, FormatsAsPrintfDoesInTheCLocale) {
    for (double v : kValues) {
        EXPECT_EQ(format_fixed(v, 6), printf_text("%f", v)) << v;
        EXPECT_EQ(format_fixed(v, 2), printf_text("%.2f", v)) << v;
        EXPECT_EQ(format_scientific(v, 10, true), printf_text("%+.10e", v)) << v;
        EXPECT_EQ(format_scientific(v, 3, false), printf_text("%.3e", v)) << v;
        EXPECT_EQ(format_general(v, 15), printf_text("%.15g", v)) << v;
    }
}

TEST(NumberText, WritesAPointUnderADecimalCommaLocale) {
    test::DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << locale.why_not();
    // Without this check the test could pass with a locale that still writes a point, and prove
    // nothing.
    EXPECT_EQ(printf_text("%.1f", 1.5), "1,5");  // the locale is really in force
    EXPECT_EQ(format_fixed(1.5, 6), "1.500000");
    EXPECT_EQ(format_scientific(-1.5, 10, true), "-1.5000000000e+00");
    EXPECT_EQ(format_general(0.25, 15), "0.25");
    EXPECT_EQ(parse_float("1,5"), 1.5);
    EXPECT_EQ(parse_float("1.5"), 1.5);
}

// The length counts everything consumed, leading blanks and sign included, and is 0 when there is
// no number. "  -2.5e3xyz" gives 8: two blanks and six characters. An exponent without digits is
// handed back, so "1e+" ends after the 1. With commas allowed, only the first separator counts, so
// "1.5,25" stops at the comma; a comma without a digit after it is left too. Out-of-range numbers
// become infinity or zero but are still consumed whole, and "0x1p3" is read as just 0.
TEST(NumberText, ReadsTheLongestDecimalNumberAtTheStart) {
    struct Case {
        std::string text;
        bool comma;
        double value;
        std::size_t length;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& c : {
             Case{"1.5", false, 1.5, 3},
             Case{"  -2.5e3xyz", false, -2500, 8},
             Case{"+.5", false, 0.5, 3},
             Case{"5.", false, 5, 2},
             Case{"5.e1", false, 50, 4},
             Case{"1e", false, 1, 1},
             Case{"1e+", false, 1, 1},
             Case{"1E-2", false, 0.01, 4},
             Case{"1,5", false, 1, 1},
             Case{"1,5", true, 1.5, 3},
             Case{"5,1.5,2.5", false, 5, 1},
             Case{"1,", true, 1, 1},
             Case{"1.5,25", true, 1.5, 3},
             Case{"-0,75e1", true, -7.5, 7},
             Case{"1e400", false, inf, 5},
             Case{"-1e400", false, -inf, 6},
             Case{"1e-400", false, 0, 6},
             Case{"0.000e99999", false, 0, 11},
             Case{"123456789e-400", false, 0, 14},
             Case{".", false, 0, 0},
             Case{"-", false, 0, 0},
             Case{"abc", false, 0, 0},
             Case{"", false, 0, 0},
             Case{"inf", false, inf, 3},
             Case{"+inf", false, inf, 4},
             Case{"-INFINITY,", false, -inf, 9},
             Case{" -infinit", false, -inf, 5},
             Case{"in", false, 0, 0},
             Case{"0x1p3", false, 0, 1},
         }) {
        const ParsedFloat p = parse_float_prefix(c.text, c.comma);
        EXPECT_EQ(p.length, c.length) << c.text;
        EXPECT_EQ(p.value, c.value) << c.text;
    }
}

// What the writers give for infinities and NaNs (printf's words) reads back:
// a NaN as the quiet NaN of its sign; strtod's "nan(chars)" is taken whole.
TEST(NumberText, InfinitiesAndNansReadBackAsWritten) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(format_scientific(inf, 10, true), "+inf");
    EXPECT_EQ(format_scientific(-inf, 10, true), "-inf");
    EXPECT_EQ(format_scientific(nan, 10, true), "+nan");
    EXPECT_EQ(format_scientific(-nan, 10, true), "-nan");
    EXPECT_EQ(format_fixed(-inf, 6), "-inf");
    EXPECT_EQ(format_fixed(-nan, 6), "-nan");

    struct Case {
        std::string text;
        // Compared as bits because a NaN is unequal even to itself. The two patterns differ only
        // in the sign bit, and the text in parentheses leaves no trace in them. Without the
        // closing parenthesis, as in "nan(1", only the three letters are taken.
        std::uint32_t float_bits;
        std::size_t length;
    };
    for (const auto& c :
         {Case{"nan", 0x7FC00000u, 3}, Case{"+nan", 0x7FC00000u, 4}, Case{"-nan", 0xFFC00000u, 4},
          Case{"-NaN(0x12)", 0xFFC00000u, 10}, Case{"nan(1", 0x7FC00000u, 3}, Case{"NAN ", 0x7FC00000u, 3}}) {
        const ParsedFloat p = parse_float_prefix(c.text, true);
        EXPECT_EQ(p.length, c.length) << c.text;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(to_float(p.value)), c.float_bits) << c.text;
    }
    // A whole number must be finite.
    EXPECT_EQ(parse_float("nan"), std::nullopt);
    EXPECT_EQ(parse_float("-inf"), std::nullopt);
}

TEST(NumberText, AWholeNumberWithPointOrComma) {
    EXPECT_EQ(parse_float(" 2.5 "), 2.5);
    EXPECT_EQ(parse_float("-3,25E1"), -32.5);
    EXPECT_EQ(parse_float("7"), 7.0);
    // Blanks around the number are fine, but anything else left over rejects the text: "1,5,5"
    // stops at its second comma and "0x10" after the 0. "1e999" is consumed whole and still
    // refused, because its value is infinite.
    for (const char* bad : {"", " ", "1.5x", "1.5 2", "abc", "1,5,5", "1e999", "nan", "0x10"})
        EXPECT_EQ(parse_float(bad), std::nullopt) << bad;
}

// A double beyond float's range has no defined result under a plain C++ cast, so the narrowing has
// to settle these cases itself.
TEST(NumberText, NarrowsToFloatWithoutOverflow) {
    EXPECT_EQ(to_float(1e39), std::numeric_limits<float>::infinity());
    EXPECT_EQ(to_float(-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(to_float(0.1), 0.1f);
    EXPECT_EQ(to_float(3.4028234664e38), FLT_MAX);  // FLT_MAX printed with 11 digits reads back as itself
    // Slightly larger than FLT_MAX, yet nearer to it than to the next step at 2^128, so it rounds
    // back down.
    EXPECT_EQ(to_float(-3.4028235e38), -FLT_MAX);
    // Exactly halfway between FLT_MAX and 2^128; the tie goes to the even side, which is infinity.
    EXPECT_EQ(to_float(0x1.ffffffp+127), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(to_float(std::nan(""))));
}

// The prefix picks the base: "0x0100" is 256, "0100" is octal 64, and "08" ends after the 0
// because 8 is no octal digit. A "0x" without a hex digit counts as the single digit 0. A minus
// sign wraps modulo 2^32, so -3 gives 0xFFFFFFFD, while a value too large sticks at 0xFFFFFFFF
// with all its digits consumed.
TEST(NumberText, ReadsCIntegersWithAutomaticBase) {
    struct Case {
        std::string text;
        std::uint32_t bits;
        std::size_t length;
    };
    for (const auto& c : {
             Case{"12", 12, 2},
             Case{"0x0100", 256, 6},
             Case{"0X1f", 31, 4},
             Case{"0100", 64, 4},
             Case{"08", 0, 1},
             Case{"0x", 0, 1},
             Case{"0xg", 0, 1},
             Case{" \t-3", 0xFFFFFFFDu, 4},
             Case{"+7z", 7, 2},
             Case{"4294967295", 0xFFFFFFFFu, 10},
             Case{"99999999999", 0xFFFFFFFFu, 11},
             Case{"-0x10", 0xFFFFFFF0u, 5},
             Case{"abc", 0, 0},
             Case{"", 0, 0},
             Case{"-", 0, 0},
             Case{"0", 0, 1},
         }) {
        const ParsedInteger p = parse_integer_prefix(c.text);
        EXPECT_EQ(p.bits, c.bits) << c.text;
        EXPECT_EQ(p.length, c.length) << c.text;
    }
    EXPECT_EQ(parse_unsigned_prefix(" 012").bits, 12u);  // decimal only
    EXPECT_EQ(parse_unsigned_prefix("0x12").bits, 0u);
    EXPECT_EQ(parse_unsigned_prefix("0x12").length, 1u);
    EXPECT_EQ(parse_unsigned_prefix("-1").bits, 0xFFFFFFFFu);
    EXPECT_EQ(parse_unsigned_prefix("x").length, 0u);
}

// Stricter than the prefix readers: even a leading blank is refused. Decimal text must fit the
// signed range, whereas hex text is taken as a bit pattern of up to 32 bits, so "0XffffFFFF" is -1
// although 2147483648 in decimal is rejected.
TEST(NumberText, ReadsAWholeSigned32BitIntegerOrHexBits) {
    EXPECT_EQ(parse_int32("12"), 12);
    EXPECT_EQ(parse_int32("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(parse_int32("+2147483647"), 2147483647);
    EXPECT_EQ(parse_int32("0x1F"), 31);
    EXPECT_EQ(parse_int32("0XffffFFFF"), -1);
    for (const char* bad :
         {"", "-", "2147483648", "-2147483649", "12abc", " 12", "0x", "0x123456789", "0xg", "1.5", "$10"})
        EXPECT_EQ(parse_int32(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace kiv::codec
