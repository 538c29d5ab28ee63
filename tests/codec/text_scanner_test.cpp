// The scanf-like scanner: the same values and the same stop as the C
// library's sscanf on the patterns the calibration files use, and the decimal
// comma told apart from the commas between values.
#include "codec/text_scanner.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "number_locale.hpp"

namespace kiv::codec {
namespace {

struct Case {
    const char* pattern;
    const char* text;
};

// sscanf with up to six conversions of the kinds the pattern names.
int c_scan(const char* pattern, const char* text, std::array<unsigned, 6>& ints, std::array<float, 6>& reals,
           std::string_view kinds) {
    void* out[6];
    for (std::size_t i = 0; i < 6; ++i)
        out[i] = i < kinds.size() && kinds[i] == 'f' ? static_cast<void*>(&reals[i])
                                                     : static_cast<void*>(&ints[i]);
    return std::sscanf(text, pattern, out[0], out[1], out[2], out[3], out[4], out[5]);
}

std::string kinds_of(std::string_view pattern) {
    std::string kinds;
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        std::size_t j = i + 1;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') ++j;
        kinds += pattern[j] == 'f' || pattern[j] == 'e' ? 'f' : 'i';
    }
    return kinds;
}

TEST(TextScanner, GivesWhatTheCLibrarysScanfGives) {
    const Case cases[] = {
        {"%d, %f, %f\r\n", "5, 1.500000, 2.500000\r\n"},
        {"%d, %f, %f\r\n", "5,1.5,2.5"},
        {"%d, %f, %f\r\n", "  17 ,1.5,2.5"},  // a blank before the comma stops the match
        {"%d, %f, %f\r\n", "-3,\r\n\t-0.5e2,   .25"},
        {"%d, %f, %f\r\n", "5, 1.5 2.5"},
        {"%d, %f, %f\r\n", "x, 1, 2"},
        {"%d, %f, %f\r\n", "+4, 1e-3, -7E+2"},
        {"%f, %f, %f\r\n", "1.000000, -0.000000, 340282346638528859811704183484516925440.000000"},
        {"%f, %f, %f\r\n", "1e39, -1e-50, 3"},
        {"%d %d %d %d %d %d\r\n", "200 17 40 35 600 610"},
        {"%d %d %d %d %d %d\r\n", "-1 65538 2 3"},
        {"%u\r\n", "4294967295"},
        {"%u\r\n", "-1"},
        {"%u %u 0x%02x 0x%02x 0x%02x\r\n", "1 0 0x07 0xff 0x1F\r\n"},
        {"%u %u 0x%02x 0x%02x 0x%02x\r\n", "1 0 0x123 0x01 0x02"},  // two digits at most
        {"%u %u 0x%02x 0x%02x 0x%02x\r\n", "1 0 07 0x01 0x02"},     // "0x" is required
        {"%u %u 0x%02x 0x%02x 0x%02x\r\n", "3 2 0xg1"},
        {"%e %e %e %e %e %e", "1 2 3 4 5 6"},
        {"%e %e %e %e %e %e", "+1.5e-03 -2 3.25 4 5e1"},
        {"%u,%u,%e", "12,34,0.5"},
        {"%u,%u,%e", "12, 34,0.5"},
    };
    for (const Case& c : cases) {
        const std::string kinds = kinds_of(c.pattern);
        std::array<unsigned, 6> ints{};
        std::array<float, 6> reals{};
        int expected = c_scan(c.pattern, c.text, ints, reals, kinds);
        if (expected < 0) expected = 0;  // EOF before the first conversion
        std::array<ScanValue, 6> values{};
        TextScanner scanner(c.text);
        const ScanResult r = scanner.scan(c.pattern, values);
        ASSERT_EQ(r.converted, static_cast<std::size_t>(expected)) << c.pattern << " on " << c.text;
        for (std::size_t i = 0; i < r.converted; ++i) {
            if (kinds[i] == 'f')
                EXPECT_EQ(values[i].real, reals[i]) << c.pattern << " on " << c.text << " #" << i;
            else
                EXPECT_EQ(values[i].integer, ints[i]) << c.pattern << " on " << c.text << " #" << i;
        }
    }
}

TEST(TextScanner, ReadsInfinityAndNotANumberAsScanfDoes) {
    std::array<ScanValue, 3> v{};
    TextScanner scanner("inf, -INFINITY, nan(0x1)\r\n");
    // The parenthesised text of a NaN takes letters, digits and '_'.
    EXPECT_EQ(scanner.scan("%f, %f, %f\r\n", v).converted, 3u);
    EXPECT_TRUE(std::isinf(v[0].real) && v[0].real > 0);
    EXPECT_TRUE(std::isinf(v[1].real) && v[1].real < 0);
    EXPECT_TRUE(std::isnan(v[2].real));
    EXPECT_TRUE(scanner.at_end());
}

TEST(TextScanner, GoesOnWhereTheLastPatternStopped) {
    std::array<ScanValue, 3> v{};
    TextScanner scanner("1, 2.5, 3.5\r\n2, oops\r\n3, 4.5, 5.5\r\n");
    EXPECT_TRUE(scanner.scan("%d, %f, %f\r\n", v).complete);
    const ScanResult stopped = scanner.scan("%d, %f, %f\r\n", v);
    EXPECT_FALSE(stopped.complete);
    EXPECT_EQ(stopped.converted, 1u);
    // The next pattern starts at "oops" and fails at once, as scanf's would.
    EXPECT_EQ(scanner.scan("%d, %f, %f\r\n", v).converted, 0u);
}

TEST(TextScanner, NeverReadsPastTheText) {
    const std::string buffer = "12345";
    std::array<ScanValue, 2> v{};
    TextScanner digits(std::string_view(buffer.data(), 2));
    EXPECT_EQ(digits.scan("%d", v).converted, 1u);
    EXPECT_EQ(v[0].integer, 12u);
    TextScanner real(std::string_view(buffer.data(), 3));
    EXPECT_EQ(real.scan("%f", v).converted, 1u);
    EXPECT_EQ(v[0].real, 123.0f);
    // A pattern cut off after '%' and an unknown conversion stop the match.
    TextScanner cut("5");
    EXPECT_FALSE(cut.scan("%", v).complete);
    EXPECT_FALSE(cut.scan("%q", v).complete);
}

TEST(TextScanner, TellsADecimalCommaFromTheCommasBetweenValues) {
    struct CommaCase {
        const char* text;
        float x, y;
    };
    const CommaCase cases[] = {
        {"5, 1,500000, 2,500000\r\n", 1.5f, 2.5f},  // written where the decimal separator is a comma
        {"5, 1.500000, 2.500000\r\n", 1.5f, 2.5f},
        {"5,1,2\r\n", 1.0f, 2.0f},  // whole numbers without blanks: three values
        {"5,1,2.5\r\n", 1.0f, 2.5f},
        {"5,1.5,2.5\r\n", 1.5f, 2.5f},
        {"0, 1,5, 2\r\n", 1.5f, 2.0f},
        {"0, 1, 2,5\r\n", 1.0f, 2.5f},
    };
    for (const CommaCase& c : cases) {
        std::array<ScanValue, 3> v{};
        TextScanner scanner(c.text);
        const ScanResult r = scanner.scan_either_separator("%d, %f, %f\r\n", v);
        EXPECT_TRUE(r.complete) << c.text;
        EXPECT_EQ(v[0].integer, c.text[0] == '5' ? 5u : 0u) << c.text;
        EXPECT_EQ(v[1].real, c.x) << c.text;
        EXPECT_EQ(v[2].real, c.y) << c.text;
        EXPECT_TRUE(scanner.at_end()) << c.text;
    }
}

TEST(TextScanner, ReadsTheSameUnderADecimalCommaLocale) {
    test::DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << locale.why_not();
    std::array<ScanValue, 3> v{};
    TextScanner scanner("1.5, 2,5, -0.25");
    EXPECT_TRUE(scanner.scan_either_separator("%f, %f, %f", v).complete);
    EXPECT_EQ(v[0].real, 1.5f);
    EXPECT_EQ(v[1].real, 2.5f);
    EXPECT_EQ(v[2].real, -0.25f);
}

}  // namespace
}  // namespace kiv::codec
