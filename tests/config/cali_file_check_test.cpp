// Which calibration files a Set may lay over the module's record: the form a
// file has (or why it has none) and whether it is the form of the module's
// record version.
#include "config/cali_file_check.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cali_test_support.hpp"
#include "config/cali_ini.hpp"
#include "config/cali_txt.hpp"
#include "image_test_support.hpp"
#include "kivtool_program_run.hpp"

namespace kiv {
namespace {

// Runs the file check on bytes given by a test and folds the result into one string, so that
// accepted and refused files can be compared in the same way. The good files come from the
// program's own writers, and the bad ones are made by small edits to them.
class CaliFileCheck : public ::testing::Test {
protected:
    // The form of a file holding `bytes`, or its refusal as "refused: WHY".
    std::string inspect(const std::string& bytes) {
        // The file name is the same for each call, so a later case overwrites the earlier one and
        // the refusals can be compared with one known path.
        const auto path = dir.write("cali_info.txt", bytes);
        CaliFileContent content;
        std::string why;
        if (!inspect_cali_file(path, content, &why)) return "refused: " + why;
        // An accepted file comes back byte for byte, with its byte-order mark, UTF-16 units and
        // line breaks as they are on disk.
        EXPECT_EQ(content.bytes, bytes);
        return std::string(cali_form_name(content.form));
    }
    // The text form is written from a version 6 record, after it has been turned into the work
    // form that the writer takes.
    std::string written_text() {
        kiv_cali_info work{};
        EXPECT_TRUE(cali_info_to_work(work, test::sample_cali_record(6)));
        return cali_txt_text(work);
    }
    // The INI form needs a version 10 record here. Its writer takes a path and returns no text, so
    // the file is read back; its name differs from the one inspect uses.
    std::string written_ini() {
        kiv_cali_info work{};
        EXPECT_TRUE(cali_info_to_work(work, test::sample_cali_record(10)));
        const auto path = dir.path() / "written.ini";
        EXPECT_TRUE(cali_ini_write(path, work));
        return test::read_text_file(path);
    }
    // The first `n` lines of a text whose lines end in CR LF.
    static std::string first_lines(const std::string& text, std::size_t n) {
        // The position moves just past one line end per turn. The text must have at least n line
        // ends: a failed find gives npos, and npos + 2 wraps round to 1.
        std::size_t at = 0;
        for (std::size_t i = 0; i < n; ++i) at = text.find("\r\n", at) + 2;
        return text.substr(0, at);
    }
    // Changes only the first match, in a copy of the text. If the wanted part is missing, the
    // check names it and then replace throws std::out_of_range, so a case cannot run on unedited
    // text.
    static std::string replaced(std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    }

    const test::ScratchDir dir{"cali-file-check"};
    test::LogCapture log;
};

TEST_F(CaliFileCheck, WhatTheWritersWriteAndTheReadersTakeHasItsForm) {
    const std::string text = written_text();
    std::string utf16 = "\xFF\xFE";
    // Each character becomes its own byte and a zero byte, low byte first as the mark FF FE
    // announces. This is valid UTF-16 for plain ASCII text.
    for (char ch : text) utf16 += std::string{ch, '\0'};
    std::string commas = text;
    // The bounds keep both neighbours inside the text. Only a point between two digits changes, so
    // 640.000000 becomes 640,000000 while the commas that separate values stay.
    for (std::size_t i = 1; i + 1 < commas.size(); ++i)
        if (commas[i] == '.' && commas[i - 1] >= '0' && commas[i - 1] <= '9') commas[i] = ',';
    const std::string lf_only = [&] {
        std::string t;
        for (char ch : text)
            if (ch != '\r') t += ch;
        return t;
    }();
    struct Case {
        const char* what;
        std::string bytes;
        const char* form;
    };
    // The third case also joins two lines with a space, so values need not stand on lines of their
    // own. The INI cases show that one known key is enough and that the case of the section name
    // does not matter.
    const Case cases[] = {
        {"text form as written", text, "text"},
        {"hand-written text form", test::zero_text_form_file(), "text"},
        {"no spaces, other line breaks", replaced(lf_only, "0, 640.000000, -7.500000\n", "0,640,-7.5 "),
         "text"},
        {"decimal commas", commas, "text"},
        {"UTF-16 with a byte-order mark", utf16, "text"},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + text, "text"},
        {"no closing line", replaced(text, "888 888\r\n", ""), "text"},
        {"blank lines after the closing line", text + "\r\n\r\n", "text"},
        {"INI form as written", written_ini(), "INI"},
        {"one key of the INI form", "[Calibration]\r\nnf_profile=3\r\n", "INI"},
        {"a setting alone", "; edited\r\n[calibration]\r\ncam2_cgh = enable,1\r\n", "INI"},
    };
    for (const Case& c : cases) {
        const std::string got = inspect(c.bytes);
        // A form name has no colon, so it is compared whole; a refusal is cut down to "refused",
        // and its full reason is printed in the failure message.
        EXPECT_EQ(got.substr(0, got.find(':')), c.form) << c.what << ": " << got;
    }
}

TEST_F(CaliFileCheck, AFileOfNeitherFormIsRefusedWithItsReason) {
    const std::string text = written_text();
    const std::string name = (dir.path() / "cali_info.txt").string();
    // Both forms are tried before a file is refused, so the message gives the INI reason first and
    // each case adds where the text form failed.
    const std::string neither = name +
                                " is not a calibration file: it has no [calibration] section with a "
                                "calibration key (the INI form), and ";
    struct Case {
        const char* what;
        std::string bytes;
        std::string why;
    };
    const Case cases[] = {
        {"garbage", "garbage\n", neither + "line 1 (\"garbage\") does not fit the text form"},
        {"empty", "", name + " is empty: it holds no calibration"},
        {"white space", " \r\n\t\r\n", name + " is empty: it holds no calibration"},
        {"binary",
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         name + " holds binary data: it is not a calibration file"},
        {"text with a zero byte", replaced(text, "888 888", std::string("888\0888", 7)),
         name + " holds binary data: it is not a calibration file"},
        {"INI without a key of the form", "[calibration]\r\nlength=8192\r\nversion=10\r\nother=1\r\n",
         neither + "line 1 (\"[calibration]\") does not fit the text form"},
        {"INI keys in another section", "[model configuration]\r\nnf_cam=1\r\n",
         neither + "line 1 (\"[model configuration]\") does not fit the text form"},
        {"a value missing", replaced(text, "5, 540.078125, -1.875000", "5, 540.078125"),
         neither + "line 6 (\"5, 540.078125\") does not fit the text form"},
        {"a word for a number", replaced(text, "40000 1234", "40000 many"),
         neither + "line 65 (\"40000 many\") does not fit the text form"},
        {"cut short", first_lines(text, 59),
         neither + "it ends at line 60 before all the values of the text form"},
        {"fewer entries than the count", replaced(text, "\r\n9\r\n", "\r\n10\r\n"),
         neither + "it ends at line 180 before all the values of the text form"},
        {"more entries than the count", replaced(text, "\r\n9\r\n", "\r\n8\r\n"),
         neither +
             "line 178 (\"1 1 0x30 0x80 0xff\") should be the closing line 888 888 after the 8 register "
             "entries of the count"},
        {"text after the closing line", text + "extra\r\n",
         neither + "line 180 (\"extra\") follows the closing line"},
    };
    for (const Case& c : cases) EXPECT_EQ(inspect(c.bytes), "refused: " + c.why) << c.what;
}

TEST_F(CaliFileCheck, AFileThatCannotBeReadOrIsTooLargeSaysSo) {
    const auto big = dir.path() / "big.txt";
    // resize_file works only on a file that exists, so a one-byte file is written first and then
    // stretched to 17 MiB.
    dir.write("big.txt", "0");
    std::filesystem::resize_file(big, (std::uintmax_t{17} << 20));  // sparse: costs no disk
    CaliFileContent content;
    std::string why;
    EXPECT_FALSE(inspect_cali_file(big, content, &why));
    EXPECT_EQ(why, big.string() + " is 17 MiB, larger than the 16 MiB a calibration file may have");
    EXPECT_FALSE(inspect_cali_file(dir.path() / "missing.txt", content, &why));
    // Only parts of the message are compared, and neither part occurs in the size refusal that the
    // same string held before.
    EXPECT_NE(why.find("cannot read"), std::string::npos) << why;
    EXPECT_NE(why.find("missing.txt"), std::string::npos) << why;
    EXPECT_FALSE(inspect_cali_file(dir.path(), content, &why));
    EXPECT_NE(why.find("it is a directory"), std::string::npos) << why;
}

// An empty result means that the form fits the record version: text for 6, INI for 9 and 10.
// Otherwise the result is the whole refusal, naming the file, its form, the version and the form
// needed.
TEST(CaliFileForm, EachRecordVersionTakesItsOwnForm) {
    const std::filesystem::path file = "cali_info.txt";
    EXPECT_EQ(cali_file_form_mismatch(file, cali_file_form::text, 6), "");
    EXPECT_EQ(cali_file_form_mismatch(file, cali_file_form::ini, 9), "");
    EXPECT_EQ(cali_file_form_mismatch(file, cali_file_form::ini, 10), "");
    EXPECT_EQ(
        cali_file_form_mismatch(file, cali_file_form::ini, 6),
        "cali_info.txt is in the INI form, but the module's calibration record (version 6) is read in the "
        "text form: get the module's calibration into the file first");
    EXPECT_EQ(
        cali_file_form_mismatch(file, cali_file_form::text, 10),
        "cali_info.txt is in the text form, but the module's calibration record (version 10) is read in "
        "the INI form: get the module's calibration into the file first");
}

}  // namespace
}  // namespace kiv
