// Profile files: the bytes the writer produces, what the reader finds in
// hand-edited files, character sets, and files that cannot be read or written.
#include "platform/profile_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "kivtool_program_run.hpp"
#include "number_locale.hpp"
#include "posix_fifo.hpp"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;
using platform::ProfileFile;

class Profile : public ::testing::Test {
protected:
    // The test's name is part of the folder name, which keeps the fixture's tests out of each
    // other's files.
    Profile()
        : dir("profile-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}
    fs::path ini() const { return dir.path() / "model_config.ini"; }
    std::string bytes() const { return read_text_file(ini()); }
    // Replaces the file without going through a ProfileFile, so an object that is already open has
    // to notice the change by itself.
    void put(const std::string& content) const { dir.write("model_config.ini", content); }

    ScratchDir dir;
};

TEST_F(Profile, WritesWhatTheSystemWritesKeyByKey) {
    ProfileFile f(ini());
    ASSERT_TRUE(f.write("model configuration", "length", "4096"));
    EXPECT_EQ(bytes(), "[model configuration]\r\nlength=4096\r\n");  // in the file at once
    ASSERT_TRUE(f.write("model configuration", "vid", "0x1209"));
    ASSERT_TRUE(f.write("sensor dsp", "cam0_nf_dark", "enable,12"));
    ASSERT_TRUE(f.write("model configuration", "pid", "0x3008"));  // after the section's last key
    ASSERT_TRUE(
        f.write("Model Configuration", "VID", "0xabcd"));  // replaced in place, the file's spelling kept
    // An empty value is still a key: it reads back as "", while a key that isn't there reads as
    // nullopt.
    ASSERT_TRUE(f.write("sensor dsp", "empty", ""));
    EXPECT_EQ(bytes(),
              "[model configuration]\r\nlength=4096\r\nvid=0xabcd\r\npid=0x3008\r\n"
              "[sensor dsp]\r\ncam0_nf_dark=enable,12\r\nempty=\r\n");
    // Section and key names match whatever their case, for reading as for writing.
    EXPECT_EQ(f.read("MODEL configuration", "Vid"), "0xabcd");
    EXPECT_EQ(f.read("sensor dsp", "empty"), "");
    EXPECT_EQ(f.read("sensor dsp", "absent"), std::nullopt);
    EXPECT_EQ(f.read("no section", "length"), std::nullopt);
    // Asking for an absent key or section is an answer, not an error.
    EXPECT_TRUE(f.ok());
}

// A file produced whole: built in memory from nothing, whatever the file
// holds, and written once. Reads see the writes before the file does.
TEST_F(Profile, InMemoryBuildsTheFileAndWritesItOnlyOnCommit) {
    put("[model configuration]\r\nold=1\r\n");
    ProfileFile f(ini(), platform::ProfileMode::in_memory);
    // The file's content isn't loaded in this mode, so the old key can't be seen and the commit
    // drops it.
    EXPECT_EQ(f.read("model configuration", "old"), std::nullopt);
    ASSERT_TRUE(f.write("model configuration", "length", "4096"));
    ASSERT_TRUE(f.write("model configuration", "vid", "0x1209"));
    ASSERT_TRUE(f.write("sensor dsp", "cam0_nf_dark", "enable,12"));
    ASSERT_TRUE(f.write("model configuration", "pid", "0x3008"));
    ASSERT_TRUE(f.write("Model Configuration", "VID", "0xabcd"));
    ASSERT_TRUE(f.write_float("sensor dsp", "gain", 1.5));
    // The refusal affects this one write only: the commit below still succeeds and doesn't contain
    // the key.
    EXPECT_FALSE(f.write("sensor dsp", "a=b", "v"));  // the same rules as on disk
    EXPECT_EQ(f.read("MODEL configuration", "Vid"), "0xabcd");
    EXPECT_EQ(f.read_float("sensor dsp", "gain", 0), 1.5);
    // Two section lines and five keys: length, vid, pid, cam0_nf_dark and gain. The second write
    // of vid replaced its line and added none.
    EXPECT_EQ(f.lines().size(), 7u);
    EXPECT_EQ(bytes(), "[model configuration]\r\nold=1\r\n");  // untouched so far

    ASSERT_TRUE(f.commit()) << f.error();
    EXPECT_EQ(bytes(),
              "[model configuration]\r\nlength=4096\r\nvid=0xabcd\r\npid=0x3008\r\n"
              "[sensor dsp]\r\ncam0_nf_dark=enable,12\r\ngain=1.5\r\n");
    // The folder holds just the file itself, so the commit left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(Profile, InMemoryWithoutCommitOrWithAFailedOneLeavesTheFileAsItWas) {
    {
        // Destroying the object doesn't commit: without an explicit commit() no file appears.
        ProfileFile dropped(ini(), platform::ProfileMode::in_memory);
        ASSERT_TRUE(dropped.write("s", "k", "v"));
    }
    EXPECT_FALSE(fs::exists(ini()));

    put("[s]\r\nk=old\r\n");
    fs::create_directory(dir.path() / "adir.ini");
    for (const fs::path& target : {dir.path() / "adir.ini", dir.path() / "missing" / "x.ini"}) {
        ProfileFile f(target, platform::ProfileMode::in_memory);
        // Succeeds although the target can't be written, since this mode doesn't touch the disk
        // before commit(). An unusable path therefore shows up only there.
        ASSERT_TRUE(f.write("s", "k", "new"));
        EXPECT_FALSE(f.commit());
        // Only the beginning is compared, because the two targets fail for different reasons.
        EXPECT_EQ(f.error().rfind("cannot write " + target.string() + ": ", 0), 0u) << f.error();
    }
    EXPECT_TRUE(fs::is_empty(dir.path() / "adir.ini"));
    EXPECT_EQ(bytes(), "[s]\r\nk=old\r\n");
}

TEST_F(Profile, ReadsHandEditedFilesAsTheSystemDoes) {
    // The line ends are mixed on purpose: \r\n, \n, and one lone \r after the quoted value. Blanks
    // around a section name, a key or a value are dropped, and so is text after the closing
    // bracket. One matching pair of quotes is removed and protects the blanks inside it; a single
    // quote mark stays. The value begins after the first equals sign.
    put("; a comment\r\n"
        "before=the first section\r\n"
        "[ calibration ]  trailing text\n"
        "  nf_cam =  3  \n"
        "quoted=\"  spaced  \"\r"
        "single='x'\r\n"
        "half=\"x\r\n"
        "; hidden=1\r\n"
        "no equals sign\r\n"
        "a=b=c\r\n"
        "empty=\r\n"
        "blanks=   \r\n"
        "dup=first\r\n"
        "DUP=second\r\n"
        "\r\n"
        "[second]\r\n"
        "k=in second\r\n"
        "[Calibration]\r\n"
        "later=in the repeated section\r\n"
        "[unclosed\r\n"
        "u=1");
    ProfileFile f(ini());
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    // nullopt and "" are different results here: "empty" and "blanks" exist without a value, while
    // the commented key and the line without an equals sign count as absent. Of "dup" and "DUP"
    // the first one wins.
    for (const auto& c : {
             Case{"calibration", "nf_cam", "3"},
             Case{"calibration", "quoted", "  spaced  "},
             Case{"calibration", "single", "x"},
             Case{"calibration", "half", "\"x"},
             Case{"calibration", "a", "b=c"},
             Case{"calibration", "empty", ""},
             Case{"calibration", "blanks", ""},
             Case{"calibration", "dup", "first"},
             Case{"calibration", "; hidden", std::nullopt},
             Case{"calibration", "no equals sign", std::nullopt},
             Case{"calibration", "before", std::nullopt},
             Case{"calibration", "k", std::nullopt},
             Case{"calibration", "later", std::nullopt},  // only the first section of a name counts
             Case{"second", "k", "in second"},
             Case{"unclosed", "u", "1"},
         })
        EXPECT_EQ(f.read(c.section, c.key), c.value) << c.section << " / " << c.key;
    // Comments and the blank line count too, as does the last line, which has no line end. The
    // lone \r ends a line like the others; otherwise there would be 20.
    EXPECT_EQ(f.lines().size(), 21u);
    // lines() gives the text as it stands in the file, with the quotes that read() takes off.
    EXPECT_EQ(f.lines()[4], "quoted=\"  spaced  \"");
}

TEST_F(Profile, WritingKeepsEveryOtherLineOfTheFile) {
    put("; made by hand\n"
        "[calibration]\n"
        "  nf_cam = 1\n"
        "; the next section\n"
        "\n"
        "[other]\n"
        "x=1");
    ProfileFile f(ini());
    // The changed line is written anew as key=value, so its indentation and the blanks around the
    // equals sign go.
    ASSERT_TRUE(f.write("calibration", "nf_cam", "3"));
    // The new key goes right after the section's last key, not after the comment and the blank
    // line that follow it, so these stay directly above the next section.
    ASSERT_TRUE(f.write("calibration", "nf_profile", "7"));
    // A new section goes to the end. The last line, x=1, had no line end and must get one first,
    // or the header would be joined to it.
    ASSERT_TRUE(f.write("new", "k", "v"));
    // Each line end becomes \r\n, including those of lines that were not changed.
    EXPECT_EQ(bytes(),
              "; made by hand\r\n[calibration]\r\nnf_cam=3\r\nnf_profile=7\r\n; the next section\r\n\r\n"
              "[other]\r\nx=1\r\n[new]\r\nk=v\r\n");
}

TEST_F(Profile, ValuesAreCutTo255Characters) {
    ProfileFile f(ini());
    // The cut happens on writing: 300 characters go in, 255 reach the file, and the call still
    // reports success.
    ASSERT_TRUE(f.write("s", "long", std::string(300, 'a')));
    EXPECT_EQ(bytes(), "[s]\r\nlong=" + std::string(255, 'a') + "\r\n");
    put("[s]\r\nlong=" + std::string(100000, 'b') + "\r\n");  // a very long hand-made line
    // The limit holds for reading too, so a longer line made by hand is cut to the same 255.
    EXPECT_EQ(f.read("s", "long"), std::string(255, 'b'));
    // A character outside the basic plane takes two of the 255 and is not split.
    const std::string smile = "\xF0\x9F\x98\x80";
    // 254 characters plus the two halves of the pair make 256, one too many. Cutting at 255 would
    // leave half a character, so the whole one is dropped and 254 remain.
    ASSERT_TRUE(f.write("s", "wide", std::string(254, 'c') + smile));
    EXPECT_EQ(f.read("s", "wide"), std::string(254, 'c'));
}

TEST_F(Profile, ReadsEveryCharacterSetAndWritesAsciiOrUtf16) {
    const std::string e_acute = "\xC3\xA9";
    struct Case {
        const char* what;
        std::string file;
    };
    // All four files hold the same text, one section with k=é, and lack the last line end. In the
    // last one, the single byte E9 at the end isn't valid UTF-8, which is what tells it from the
    // file before.
    for (const auto& c : {
             Case{"UTF-16LE", std::string("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0\xE9\0", 18)},
             Case{"UTF-8 with BOM", "\xEF\xBB\xBF[s]\r\nk=" + e_acute},
             Case{"UTF-8", "[s]\nk=" + e_acute},
             Case{"Windows-1252", "[s]\r\nk=\xE9"},
         }) {
        put(c.file);
        ProfileFile f(ini());
        EXPECT_EQ(f.read("s", "k"), e_acute) << c.what;
        // Written again, the file keeps its text, now as UTF-16LE.
        ASSERT_TRUE(f.write("s", "n", "1")) << c.what;
        // Two bytes of byte order mark and 15 characters of two bytes each make 32. The digit 1 is
        // spelled \0001 because an octal escape takes up to three digits: \01 would be a single
        // byte of value 1.
        EXPECT_EQ(bytes(),
                  std::string("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n\0n\0=\0001\0\r\0\n\0", 32))
            << c.what;
        // The same object reads the file again in its new encoding.
        EXPECT_EQ(f.read("s", "k"), e_acute) << c.what;
    }
    // Back to plain ASCII once nothing else is left.
    ProfileFile f(ini());
    // The é was the only character outside ASCII, so replacing it lets the file go back to single
    // bytes without a byte order mark. n=1 remains from the loop's last pass.
    ASSERT_TRUE(f.write("s", "k", "e"));
    EXPECT_EQ(bytes(), "[s]\r\nk=e\r\nn=1\r\n");
}

TEST_F(Profile, RefusesNamesAndValuesThatWouldNotReadBack) {
    ProfileFile f(ini());
    // A valid entry comes first, so the end of the test can tell an untouched file from a missing
    // one.
    ASSERT_TRUE(f.write("s", "k", "v"));
    struct Case {
        std::string section, key, value, reason;
    };
    // Each of these would come back as something else: a line break starts a new line and could
    // add a section, a semicolon starts a comment, a bracket starts a section, "a=b" would read as
    // key "a", and a leading blank is trimmed away. They are refused, not repaired.
    for (const auto& c : {
             Case{"s", "k", "two\r\nlines", "the value of \"k\" holds a line break or a zero character"},
             Case{"s", "k", "injected\n[s]\nk=x",
                  "the value of \"k\" holds a line break or a zero character"},
             Case{"s", "k", std::string("a\0b", 3),
                  "the value of \"k\" holds a line break or a zero character"},
             Case{"s", "a=b", "v", "invalid key name \"a=b\""},
             Case{"s", "", "v", "invalid key name \"\""},
             Case{"s", ";k", "v", "invalid key name \";k\""},
             Case{"s", "[k", "v", "invalid key name \"[k\""},
             Case{"s", " k", "v", "invalid key name \" k\""},
             Case{"a]b", "k", "v", "invalid section name \"a]b\""},
             Case{"", "k", "v", "invalid section name \"\""},
             Case{"a\nb", "k", "v", "invalid section name \"a\nb\""},
         }) {
        // A new object for each case, so that error() can't still hold the text of the case
        // before.
        ProfileFile g(ini());
        EXPECT_FALSE(g.write(c.section, c.key, c.value)) << c.reason;
        EXPECT_EQ(g.error(), "cannot write " + ini().string() + ": " + c.reason);
    }
    EXPECT_EQ(bytes(), "[s]\r\nk=v\r\n");
}

TEST_F(Profile, AFileThatCannotBeReadIsNeitherReadNorOverwritten) {
    fs::create_directory(ini());
    ProfileFile as_dir(ini());
    EXPECT_EQ(as_dir.read("s", "k"), std::nullopt);
    // Unlike a missing key, an unreadable file sets the error state, although read() returns
    // nullopt for both.
    EXPECT_FALSE(as_dir.ok());
    EXPECT_EQ(as_dir.error(), "cannot read " + ini().string() + ": it is a directory");
    // Writing means taking over the lines that are already there. If they can't be read, the write
    // is refused, because replacing the file would lose them.
    EXPECT_FALSE(as_dir.write("s", "k", "v"));
    EXPECT_TRUE(fs::is_directory(ini()));
    fs::remove(ini());

    KIV_MAKE_FIFO_OR_SKIP(ini());  // reading it must not wait for a writer
    ProfileFile as_fifo(ini());
    // The default value hides the failure from the caller, so error() is the only sign that the
    // file was not read.
    EXPECT_EQ(as_fifo.read_string("s", "k", "N/A"), "N/A");
    EXPECT_EQ(as_fifo.error(), "cannot read " + ini().string() + ": it is a FIFO");
    EXPECT_FALSE(as_fifo.write("s", "k", "v"));
    EXPECT_TRUE(fs::is_fifo(ini()));
    fs::remove(ini());

    put("[s]\r\nk=v\r\n");
    // 64 << 20 is 67108864 bytes, and the one byte added puts the file just over the limit.
    fs::resize_file(ini(), (std::uintmax_t{64} << 20) + 1);  // sparse: costs no disk
    ProfileFile huge(ini());
    EXPECT_EQ(huge.read("s", "k"), std::nullopt);
    EXPECT_EQ(huge.error(), "cannot read " + ini().string() + ": it is larger than 64 MiB");
    EXPECT_FALSE(huge.write("s", "k", "x"));
    // The unchanged size shows that the refused write neither cut the file nor replaced it.
    EXPECT_EQ(fs::file_size(ini()), (std::uintmax_t{64} << 20) + 1);
}

TEST_F(Profile, AFailedWriteIsReportedAndLeavesTheFileAsItWas) {
    ProfileFile f(dir.path() / "missing" / "model_config.ini");
    EXPECT_FALSE(f.write("s", "k", "v"));
    // The reason is the output writer's own text for a missing folder. A file that doesn't exist
    // yet is no obstacle in itself, as the first write in other tests shows.
    EXPECT_EQ(f.error(), "cannot write " + (dir.path() / "missing" / "model_config.ini").string() +
                             ": the folder " + (dir.path() / "missing").string() + " does not exist");
    EXPECT_EQ(f.read("s", "k"), std::nullopt);  // what is read is what is in the file
}

TEST_F(Profile, ObjectsOnOnePathSeeEachOthersWritesAndADeletedFile) {
    ProfileFile a(ini());
    // Both objects are made before the file exists, so each later value must come from looking at
    // the file again.
    ProfileFile b(ini());
    ASSERT_TRUE(a.write("s", "k", "1"));
    EXPECT_EQ(b.read("s", "k"), "1");
    ASSERT_TRUE(b.write("s", "k", "2"));
    ASSERT_TRUE(a.write("s", "j", "3"));  // a writes over b's version, not its own old one
    EXPECT_EQ(bytes(), "[s]\r\nk=2\r\nj=3\r\n");
    // The Get command deletes the file before it writes a new one.
    fs::remove(ini());
    // Nothing read earlier is kept once the file is gone.
    EXPECT_EQ(a.read("s", "k"), std::nullopt);
    ASSERT_TRUE(a.write("t", "x", "1"));
    // The section [s] doesn't come back: the write starts from the deleted file's empty state, not
    // from lines remembered from before.
    EXPECT_EQ(bytes(), "[t]\r\nx=1\r\n");
}

TEST_F(Profile, WritesThroughALinkIntoTheFileItPointsTo) {
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    fs::create_directory(dir.path() / "real");
    // The link is relative to its own folder, and its target doesn't exist until the first write
    // creates it.
    fs::create_symlink("real/cfg.ini", ini());
    ProfileFile f(ini());
    ASSERT_TRUE(f.write("s", "k", "v"));
    // Still a link: the new content went into the target and didn't replace the link.
    EXPECT_TRUE(fs::is_symlink(ini()));
    EXPECT_EQ(read_text_file(dir.path() / "real" / "cfg.ini"), "[s]\r\nk=v\r\n");
    EXPECT_TRUE(f.sync());
#endif
}

TEST_F(Profile, IniClassIntegerReader) {
    // Decimal numbers must fit 32 signed bits, so 2147483648 is one too large. Hexadecimal ones
    // may use all 32 bits, so 0xFFFFFFFF is taken as a bit pattern and gives -1, while 0x123456789
    // needs more than 32 bits. Without the 0x prefix, "1a" is not a number.
    put("[s]\r\ndec=12\r\nneg=-5\r\nhex=0x1F\r\nupper=0XfF\r\nall=0xFFFFFFFF\r\nbig=2147483648\r\n"
        "junk=12abc\r\nempty=\r\nspaced=  7  \r\nbare=0x\r\nlong=0x123456789\r\nfactory=1a\r\n");
    ProfileFile f(ini());
    struct Case {
        const char* key;
        std::int32_t value;
    };
    for (const auto& c :
         {Case{"dec", 12}, Case{"neg", -5}, Case{"hex", 31}, Case{"upper", 255}, Case{"all", -1},
          Case{"big", 9999}, Case{"junk", 9999}, Case{"empty", 9999}, Case{"spaced", 7}, Case{"bare", 9999},
          Case{"long", 9999}, Case{"factory", 9999}, Case{"missing", 9999}})
        EXPECT_EQ(f.read_integer("s", c.key, 9999), c.value) << c.key;
}

TEST_F(Profile, IniClassFloatsWithAPointWhateverTheLocale) {
    // Under such a locale printf writes 1,5 and strtod stops at the point, so the reader and the
    // writer must not depend on it.
    DecimalCommaLocale locale;  // as the Qt front end leaves it on such a system (the C locale when missing)
    ProfileFile f(ini());
    struct Written {
        double value;
        const char* text;
    };
    // The texts have at most 15 significant digits, without trailing zeros: 1.0 / 3 gives fifteen
    // threes. With 17 digits 0.1 would come out as 0.10000000000000001. A very large or very small
    // value takes the exponent form.
    for (const auto& w :
         {Written{1.5, "1.5"}, Written{12.0, "12"}, Written{0.1, "0.1"}, Written{-2.0, "-2"},
          Written{1e20, "1e+20"}, Written{-0.000012, "-1.2e-05"}, Written{1.0 / 3, "0.333333333333333"},
          Written{123456789012345678.0, "1.23456789012346e+17"}, Written{0.0, "0"}}) {
        ASSERT_TRUE(f.write_float("Grid Point", "InitX", w.value));
        EXPECT_EQ(f.read("Grid Point", "InitX"), w.text);
    }
    // A comma is accepted as the decimal sign when reading, though it is not written. 1.5x has
    // text left over and 1e999 is beyond the range of a double, so both give the default.
    put("[s]\r\npoint=1.5\r\ncomma=1,5\r\nexp=-2.5e-3\r\ntext=abc\r\nempty=\r\ntrail=1.5x\r\nhuge=1e999\r\n");
    struct Read {
        const char* key;
        double value;
    };
    for (const auto& r : {Read{"point", 1.5}, Read{"comma", 1.5}, Read{"exp", -0.0025}, Read{"text", 7.0},
                          Read{"empty", 7.0}, Read{"trail", 7.0}, Read{"huge", 7.0}, Read{"missing", 7.0}})
        EXPECT_EQ(f.read_float("s", r.key, 7.0), r.value) << r.key;
}

TEST_F(Profile, IniClassStringsAndIntegersWritten) {
    ProfileFile f(ini());
    ASSERT_TRUE(f.write_integer("Active Area", "Width", -5));
    ASSERT_TRUE(f.write_string("Model Information", "model_name", "LME"));
    EXPECT_EQ(f.read_string("Model Information", "model_name", "N/A"), "LME");
    EXPECT_EQ(f.read_string("Model Information", "bar_code", "N/A"), "N/A");
    // The sections stand in the order in which they were first written.
    EXPECT_EQ(bytes(), "[Active Area]\r\nWidth=-5\r\n[Model Information]\r\nmodel_name=LME\r\n");
}

// The model configuration's Get writes about 800 keys, one at a time, each
// reaching the file at once. The time is recorded, not judged: the machine's
// load decides it, and the test checks that all of them arrived.
TEST_F(Profile, EightHundredKeysOneAtATime) {
    const auto start = std::chrono::steady_clock::now();
    {
        // The block ends this object's life before the time is taken, so whatever its destructor
        // does is included.
        ProfileFile f(ini());
        // The three loops write 18 + 33 + 750 = 801 keys, each into a section of its own.
        for (int i = 0; i < 18; ++i)
            ASSERT_TRUE(f.write("model configuration", "key" + std::to_string(i), "0x1234"));
        for (int i = 0; i < 33; ++i)
            ASSERT_TRUE(f.write("sensor dsp", "cam_" + std::to_string(i), "enable,12"));
        for (int i = 0; i < 750; ++i)
            ASSERT_TRUE(
                f.write("algorithm paramter", "parameter_name_" + std::to_string(i), "+1.2345678900e+00"));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Goes into the test's XML report, where the times of several runs can be compared.
    RecordProperty("seconds_for_801_keys", std::to_string(seconds));
    std::printf("801 keys written one at a time in %.3f s\n", seconds);
    ProfileFile f(ini());
    // 801 keys and three section lines make 804. A new object counts them, so they are read from
    // the file.
    EXPECT_EQ(f.lines().size(), 804u);
    EXPECT_EQ(f.read("algorithm paramter", "parameter_name_749"), "+1.2345678900e+00");
    // Hundreds of writes in a row leave just the file itself in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace kiv::test
