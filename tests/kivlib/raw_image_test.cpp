/*
 * Captures a raw camera image from a scripted fake module and unpacks 9-bit pixels into bytes. The
 * fixture builds an image with its checksum behind the data and hooks `answer` into the fake's
 * exchange, so host reports are counted and requests are served chunk by chunk. Counters and fault
 * settings in the fixture decide when an answer is not ready, skips an offset or fails; a test
 * that captures more than once must reset the ones it relies on. The tests then compare the
 * control words sent, the log and the image. The unpacking tests at the end need no module.
 */
#include "kivlib/raw_image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec/bytes.hpp"
#include "fake_module_fixture.hpp"
#include "log/log.hpp"
#include "platform/clock.hpp"
#include "sim_test_support.hpp"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The first four bytes of the report form a little-endian control word: report number in the low
// byte, bit 8 for data, the camera from bit 9, start and stop in bits 12 and 13, and the image
// offset from bit 14 up.
constexpr std::uint32_t kDataBit = 1u << 8;
constexpr std::uint32_t kStartBit = 1u << 12;
constexpr std::uint32_t kStopBit = 1u << 13;

// Report 6 as a module answers it: chunks of the image in order, optionally
// preceded by not-ready answers, with a skipped offset or a failing exchange.
class RawImageTest : public test::FakeModuleTest {
protected:
    void SetUp() override {
        FakeModuleTest::SetUp();
        for (std::size_t i = 0; i < kRawImageDataSize; ++i) image[i] = static_cast<std::uint8_t>(i * 31 + 7);
        // Must follow the fill, since the sum is taken over the bytes just written.
        set_checksum(sum_of_image());
        fake.exchange = [this](bool set, std::uint8_t* d, std::size_t len) { return answer(set, d, len); };
    }

    std::uint16_t sum_of_image() const {
        std::uint16_t s = 0;
        // The sum wraps at 16 bits, matching the two bytes the checksum occupies behind the data.
        for (std::size_t i = 0; i < kRawImageDataSize; ++i) s = static_cast<std::uint16_t>(s + image[i]);
        return s;
    }
    void set_checksum(std::uint16_t v) { codec::put_u16le(image, kRawImageDataSize, v); }

    // Returns 0 for success or 32 as the error number, which the log then shows as
    // "Error:[32]Broken pipe".
    int answer(bool set, std::uint8_t* d, std::size_t len) {
        if (d[0] != kReportRawImage || len != kReportRawImageLen) return 32;
        if (set) {
            ++sets;
            // The count is already at least 1 here, so a `fail_set_number` of 0 means that no set
            // fails; the get counter below works the same way.
            return sets == fail_set_number ? 32 : 0;
        }
        if (++gets == fail_get_number) return 32;
        // The camera is taken from the request before the control word is overwritten, so it can
        // be echoed in the answer.
        std::uint32_t camera = (codec::get_u32le({d, len}, 0) >> 9) & 3;
        std::memset(d + 4, 0, len - 4);
        // Chunks without an entry in `not_ready` are answered at once, so an empty vector means no
        // delays.
        if (chunk < not_ready.size() && not_ready[chunk] > 0) {
            --not_ready[chunk];
            // A not-ready answer has the data bit clear and offset 0, and `chunk` stays put, so
            // the next request asks for the same chunk again.
            codec::put_u32le({d, len}, 0, kReportRawImage | (camera << 9));
            return 0;
        }
        std::size_t offset = chunk * kRawImageChunk;
        // The answer takes both the offset and the bytes of the following chunk, as if one had
        // been lost.
        if (chunk == skip_chunk) offset += kRawImageChunk;
        codec::put_u32le(
            {d, len}, 0,
            kReportRawImage | kDataBit | (camera << 9) | static_cast<std::uint32_t>(offset << 14));
        // The last chunk is cut at the end of the image, and the rest of its payload keeps the
        // zeros set above. An offset beyond the image gives a length of 0.
        std::size_t n = std::min(kRawImageChunk, kRawImageSize - std::min(offset, kRawImageSize));
        std::memcpy(d + 4, image.data() + offset, n);
        data_offsets.push_back(offset);
        ++chunk;
        return 0;
    }

    // The control words of the reports the host sent, in order.
    std::vector<std::uint32_t> sent_words() const {
        std::vector<std::uint32_t> w;
        for (auto& r : fake.sent) w.push_back(codec::get_u32le(r, 0));
        return w;
    }

    Bytes image = Bytes(kRawImageSize, 0);
    std::vector<unsigned> not_ready;  // not-ready answers before each chunk
    // Index of the next chunk to serve. It is not rewound by a start report, so a second capture
    // in one test must set it back to 0.
    std::size_t chunk = 0;
    // 99 lies beyond the seven chunks of an image, so by default nothing is skipped.
    std::size_t skip_chunk = 99;  // this chunk claims the next chunk's offset
    int sets = 0, gets = 0;
    // Counted from 1; 0 disables the fault.
    int fail_set_number = 0, fail_get_number = 0;
    std::vector<std::size_t> data_offsets;
    kiv_raw_image out;
};

TEST_F(RawImageTest, CapturesTheImageInSevenReports) {
    for (std::uint32_t camera : {0u, 1u}) {
        SCOPED_TRACE(camera);
        chunk = 0;
        data_offsets.clear();
        fake.sent.clear();
        out.bytes.fill(0);
        ASSERT_TRUE(kiv_get_raw_image(handle, camera, &out));
        EXPECT_EQ(data_offsets, (std::vector<std::size_t>{0, 1020, 2040, 3060, 4080, 5100, 6120}));
        EXPECT_EQ(Bytes(out.bytes.begin(), out.bytes.end()), image);

        const std::uint32_t cam = camera << 9;
        // The leave and stop words are derived from the last answer received, so they still carry
        // its offset, 6120, with the data bit removed.
        const std::uint32_t last_answer = 6u | kDataBit | cam | (6120u << 14);
        EXPECT_EQ(sent_words(), (std::vector<std::uint32_t>{
                                    6u | cam | kStartBit,     // start the image
                                    6u | kDataBit | cam,      // enter calibration mode
                                    last_answer & ~kDataBit,  // leave, on the module's last answer
                                    (last_answer & ~kDataBit) | kStopBit  // stop
                                }));
        ASSERT_EQ(fake.sent.size(), 4u);
        EXPECT_TRUE(std::all_of(fake.sent[0].begin() + 4, fake.sent[0].end(), [](auto b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(fake.sent[1].begin() + 4, fake.sent[1].end(), [](auto b) { return b == 0; }));
    }
    EXPECT_EQ(log_history(), "");
}

TEST_F(RawImageTest, ChecksumIsAPlainByteSum) {
    std::fill(image.begin(), image.begin() + kRawImageDataSize, 0xFF);
    // 6144 data bytes of 0xFF add up to 1566720, which leaves 59392, or 0xE800, after dropping
    // multiples of 65536.
    set_checksum(0xE800);
    ASSERT_TRUE(kiv_get_raw_image(handle, 0, &out));
    EXPECT_EQ(out.computed_checksum(), 0xE800);
}

TEST_F(RawImageTest, ThirtyNotReadyAnswersAreTolerated) {
    not_ready.assign(7, 30);
    ASSERT_TRUE(kiv_get_raw_image(handle, 0, &out));
    // The limit applies to a single chunk, not to the capture: 210 pauses of 100 ms in total are
    // accepted because no chunk needs more than 30.
    EXPECT_EQ(clock.sleep_count(100), 7u * 30u);
    EXPECT_EQ(Bytes(out.bytes.begin(), out.bytes.end()), image);
}

TEST_F(RawImageTest, TheThirtyFirstNotReadyAnswerEndsTheCapture) {
    not_ready = {0, 0, 31};
    EXPECT_FALSE(kiv_get_raw_image(handle, 1, &out));
    // The 31st answer ends the wait without another pause, hence 30 sleeps for 31 answers.
    EXPECT_EQ(clock.sleep_count(100), 30u);
    // Leave and stop are still sent, on the module's last (not-ready) answer.
    std::vector<std::uint32_t> words = sent_words();
    ASSERT_EQ(words.size(), 4u);
    // No offset bits appear here because the last answer was a not-ready one, which has offset 0.
    EXPECT_EQ(words[2], 6u | (1u << 9));
    EXPECT_EQ(words[3], 6u | (1u << 9) | kStopBit);
    // The checksum is still checked, over the two chunks that arrived.
    kiv_raw_image partial;
    std::copy(image.begin(), image.begin() + 2040, partial.bytes.begin());
    EXPECT_EQ(log_history(),
              "Wait the image ready timeout.\r\n @ kiv_get_raw_image()\r\n"
              "Checksum error: AP: " +
                  test::hex16(partial.computed_checksum()) + ", FW: 0x0000\r\n @ kiv_get_raw_image()\r\n");
}

// The second chunk claims 2040 where the host expects 1020. The capture fails, but the leave and
// stop reports still go out, which makes four in total.
TEST_F(RawImageTest, SkippedOffsetIsReportedModuleFirst) {
    skip_chunk = 1;
    EXPECT_FALSE(kiv_get_raw_image(handle, 0, &out));
    const std::string expected = "report offset: 2040, offset: 1020\r\n @ kiv_get_raw_image()\r\n";
    // Only the start of the log is compared, since further messages may follow the offset
    // mismatch.
    EXPECT_EQ(log_history().substr(0, expected.size()), expected);
    EXPECT_EQ(sent_words().size(), 4u);
}

TEST_F(RawImageTest, WrongChecksumFailsACompleteCapture) {
    std::uint16_t right = sum_of_image();
    // Adding 0x0101 alters the stored sum without touching the data, so the mismatch is the only
    // thing wrong. The log gives the computed sum as AP and the stored one as FW.
    set_checksum(static_cast<std::uint16_t>(right + 0x0101));
    EXPECT_FALSE(kiv_get_raw_image(handle, 0, &out));
    EXPECT_EQ(log_history(), "Checksum error: AP: " + test::hex16(right) +
                                 ", FW: " + test::hex16(static_cast<std::uint16_t>(right + 0x0101)) +
                                 "\r\n @ kiv_get_raw_image()\r\n");
}

TEST_F(RawImageTest, FailedExchangesNameTheirStep) {
    struct Case {
        int fail_set, fail_get;
        std::size_t sets_sent;
        const char* message;
    };
    // A failing set ends the sequence at that report: if entering calibration mode fails, neither
    // leave nor stop is sent. A failing get is different, because the host still sends both and
    // reaches four reports.
    for (auto c : {Case{1, 0, 1, "Fail to set feature to start the image.\r\n"},
                   Case{2, 0, 2, "Fail to set feature to enter the calibration mode.\r\n"},
                   Case{3, 0, 3, "Fail to set feature to leave the calibration mode.\r\n"},
                   Case{4, 0, 4, "Fail to set feature to stop the image.\r\n"},
                   Case{0, 3, 4, "Fail to get feature.\r\n"}}) {
        log_reset();
        fake.sent.clear();
        // The fault numbers count exchanges from the start of a capture, so the counters and the
        // chunk index must be cleared for every case.
        sets = gets = 0;
        chunk = 0;
        fail_set_number = c.fail_set;
        fail_get_number = c.fail_get;
        EXPECT_FALSE(kiv_get_raw_image(handle, 0, &out)) << c.message;
        EXPECT_EQ(fake.sent.size(), c.sets_sent) << c.message;
        std::string expected = std::string("HidD_") + (c.fail_get ? "Get" : "Set") +
                               "Feature() Error:[32]Broken pipe\r\n" + c.message +
                               " @ kiv_get_raw_image()\r\n";
        EXPECT_EQ(log_history().substr(0, expected.size()), expected);
    }
}

TEST_F(RawImageTest, ProbeCapturesTheLeftCameraOnlyWithFlagZero) {
    // Flag 1 returns false without any exchange with the module.
    EXPECT_FALSE(probe_raw_image(handle, 1));
    EXPECT_TRUE(fake.sent.empty());
    EXPECT_EQ(gets, 0);
    EXPECT_TRUE(probe_raw_image(handle, 0));
    ASSERT_EQ(fake.sent.size(), 4u);
    EXPECT_EQ(sent_words()[0], 6u | kStartBit);
}

// Packs 9-bit pixels, least significant bit first.
Bytes pack_pixels(const std::vector<std::uint16_t>& pixels) {
    // The size is exact when the pixel count is a multiple of 8. Pixel k starts at bit 9k, so
    // pixel 1 begins at bit 1 of byte 1.
    Bytes out(pixels.size() * 9 / 8, 0);
    for (std::size_t k = 0; k < pixels.size(); ++k)
        for (unsigned b = 0; b < 9; ++b)
            if (pixels[k] & (1u << b))
                out[(9 * k + b) / 8] |= static_cast<std::uint8_t>(1u << ((9 * k + b) % 8));
    return out;
}

TEST(UnpackRawPixels, NineBytesMakeEightPixels) {
    struct Case {
        Bytes in;
        Bytes out;
    };
    // In the first case the nine low bits are set, so pixel 0 is 0x1FF and keeps its upper eight
    // bits, 0xFF. In the second, pixel 7 covers bits 63 to 71 with bit 63 clear; its value 0x1FE
    // also becomes 0xFF, since the lowest bit is dropped.
    for (const auto& c : {Case{{0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0}, {0xFF, 0, 0, 0, 0, 0, 0, 0}},
                          Case{{0, 0, 0, 0, 0, 0, 0, 0, 0xFF}, {0, 0, 0, 0, 0, 0, 0, 0xFF}}}) {
        Bytes out(8, 0xAA);
        unpack_raw_pixels(out, c.in, 8);
        EXPECT_EQ(out, c.out);
    }
}

TEST(UnpackRawPixels, DropsTheLeastSignificantBitOfAWholeImage) {
    std::vector<std::uint16_t> pixels(kCamImagePixels);
    for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint16_t>((k * 37) % 512);
    pixels[0] = 0x1FF;
    pixels[1] = 0x001;
    // A full last pixel forces the unpacker to use the final input byte; 5120 pixels of 9 bits
    // fill exactly 5760 bytes.
    pixels.back() = 0x1FF;
    Bytes packed = pack_pixels(pixels);
    ASSERT_EQ(packed.size(), kCamImagePackedSize);
    Bytes out(kCamImagePixels, 0xAA);
    unpack_raw_pixels(out, packed, kCamImagePixels);  // exactly 5760 input bytes suffice
    for (std::size_t k = 0; k < pixels.size(); ++k) ASSERT_EQ(out[k], pixels[k] >> 1) << "pixel " << k;
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
}

TEST(UnpackRawPixels, StopsAtTheEndOfEitherBuffer) {
    Bytes in(17, 0xFF);  // one whole group and a partial one
    Bytes out(24, 0xAA);
    // 24 pixels would need 27 input bytes. With 17 there is one whole group of nine, so eight
    // pixels are written and the eight leftover bytes are ignored.
    unpack_raw_pixels(out, in, 24);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Bytes(8, 0xFF));
    EXPECT_EQ(Bytes(out.begin() + 8, out.end()), Bytes(16, 0xAA));

    Bytes small_out(8, 0);
    // Here the input suffices for three groups but the output has room for one, so the output size
    // sets the limit.
    unpack_raw_pixels(small_out, Bytes(27, 0xFF), 24);
    EXPECT_EQ(small_out, Bytes(8, 0xFF));
}

}  // namespace
}  // namespace kiv
