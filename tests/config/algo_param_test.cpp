// The algorithm parameter-name table, its definition file, the named block
// and the fixed blocks packed from it.
#include "config/algo_param.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <vector>

#include "codec/bytes.hpp"
#include "codec/text.hpp"
#include "config/algo_param_pack.hpp"
#include "kivtool_program_run.hpp"
#include "log/log.hpp"
#include "platform/program_dir.hpp"
#include "posix_fifo.hpp"

namespace kiv {
namespace {

using codec::get_u16le;
using codec::get_u32le;

// UTF-8 text as the bytes of a UTF-16LE file (no byte-order mark unless the text has one).
std::string utf16le(std::u16string_view text) {
    // The low byte goes first whatever the byte order of the machine: U+20AC becomes AC 20. A
    // U+FEFF at the start of the text therefore comes out as FF FE, the mark of a UTF-16LE file.
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}
// Lets the cases below be written as plain narrow strings. Characters outside ASCII must be given
// as UTF-8 bytes, as in "na\xc3\xafve".
std::string utf16le(std::string_view utf8) { return utf16le(codec::utf8_to_utf16(utf8)); }

// Starts from a fresh table each time and drops the parser's verdict, so a test can look at the
// entries of a definition that would be refused for loading, such as one that gives a name twice.
AlgoParamTable parse(const std::string& bytes) {
    AlgoParamTable table;
    parse_algo_param_def(bytes, table);
    return table;
}

// An index past the end and an entry without a definition give the same text. Its angle brackets
// make a failed comparison easy to read.
std::u16string name_of(const AlgoParamTable& t, std::size_t i) {
    const AlgoParamEntry* e = t.entry(i);
    return e && e->defined ? e->name : u"<undefined>";
}

// Relies on entry() returning nullptr just past the last index, which ends the loop. Each defined
// flag adds 0 or 1.
std::size_t defined_count(const AlgoParamTable& t) {
    std::size_t n = 0;
    for (std::size_t i = 0; t.entry(i); ++i) n += t.entry(i)->defined;
    return n;
}

// Each line is parsed alone into an empty table, so a count of one proves that it defined its own
// entry and no other, and a count of zero that it was ignored altogether.
TEST(AlgoParamDefinitionLines, EachLineDefinesAtMostOneEntry) {
    struct Case {
        const char* line;
        // Compared only where a name is expected. In the other rows it just shows the number the
        // line seems to give.
        std::size_t index;     // the entry it defines
        const char16_t* name;  // nullptr: the line defines nothing
    };
    // The number may have blanks or a plus sign before it and may be shorter than four digits, but
    // '=' must follow it directly. Blanks before the name are skipped and a blank or carriage
    // return ends it, so "smooth_alpha_lo and more text" gives just the first word. The highest
    // index is 766. The prefix must stand at the very start of the line and in lower case.
    const Case cases[] = {
        {"param_0012=smooth_alpha_lo and more text", 12, u"smooth_alpha_lo"},
        {"param_0012=smooth_alpha_lo\r", 12, u"smooth_alpha_lo"},
        {"param_7=short_index", 7, u"short_index"},
        {"param_0766=last", 766, u"last"},
        {"param_0004=\t spaced", 4, u"spaced"},
        {"param_ 0005=after_space", 5, u"after_space"},
        {"param_+011=signed", 11, u"signed"},
        {"param_0767=one_too_far", 767, nullptr},
        {"param_12345=five_digits", 1234, nullptr},
        {"param_-001=negative", 1, nullptr},
        {"param_0003=", 3, nullptr},
        {"param_0003=   ", 3, nullptr},
        {"param_0003 =x", 3, nullptr},
        {"param_=x", 0, nullptr},
        {"PARAM_0003=x", 3, nullptr},
        {" param_0003=x", 3, nullptr},
        {"; param_0003=x", 3, nullptr},
        {"param_0010=na\xc3\xafve", 10, u"na\u00efve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const AlgoParamTable t = parse(utf16le(std::string(c.line) + "\n"));
        if (c.name) {
            EXPECT_EQ(name_of(t, c.index), c.name);
            EXPECT_EQ(defined_count(t), 1u);
        } else {
            // The whole table is counted, not just c.index, so a definition that landed at some
            // other index would fail too.
            EXPECT_EQ(defined_count(t), 0u);
        }
    }
}

TEST(AlgoParamDefinitionLines, FileFormEdges) {
    // A byte-order mark before the first line is skipped; anywhere else it is a character.
    AlgoParamTable t = parse(utf16le(u"\uFEFFparam_0001=first\n\uFEFFparam_0002=second\n"));
    EXPECT_EQ(name_of(t, 1), u"first");
    // The second mark is now the first character of its line, so that line no longer starts with
    // "param_" and defines nothing.
    EXPECT_EQ(name_of(t, 2), u"<undefined>");

    // A later line for the same index wins; the last line needs no line feed.
    t = parse(utf16le("param_0005=old\nparam_0005=new"));
    EXPECT_EQ(name_of(t, 5), u"new");
    // Both lines named index 5, so the replacement leaves one entry.
    EXPECT_EQ(defined_count(t), 1u);

    // A zero character ends what the line says; an odd last byte is no character.
    t = parse(utf16le(std::u16string(u"param_0009=ab\0cd\n", 17)) + "p");
    // The count of 17 covers "param_0009=" (11), "ab", the zero, "cd" and the line feed. Without
    // it the literal would be taken to end at the zero, and the case would not be tested. The
    // single "p" behind it is half a character.
    EXPECT_EQ(name_of(t, 9), u"ab");

    // Only the first 255 characters of a line count: the rest of a long line
    // is not read as a line of its own.
    const std::string long_line = "param_0001=" + std::string(244, 'x') + "param_0002=hidden\n";
    // "param_0001=" has 11 characters, and 244 more make exactly 255. The hidden definition thus
    // begins at the first character that no longer counts, where a reader that split long lines
    // into pieces would find it.
    t = parse(utf16le(long_line + "param_0003=next\n"));
    // 244 characters were given for the name; 128 are kept, the limit for a name.
    EXPECT_EQ(name_of(t, 1), std::u16string(128, u'x'));
    EXPECT_EQ(name_of(t, 2), u"<undefined>");
    // Reading picks up again after the line feed that ends the long line.
    EXPECT_EQ(name_of(t, 3), u"next");
}

// The same text in four encodings must give the same three entries. The two forms without a mark
// leave the parser nothing but the bytes themselves to tell the encoding by.
TEST(AlgoParamDefinitionLines, UnicodeFormsGiveTheSameTable) {
    // Mixes a comment line, a name with a character outside ASCII, indexes out of order and a last
    // line without a line end, so each encoding meets all of these.
    const std::string text = "; names\r\nparam_0001=x\r\nparam_0010=na\xc3\xafve\r\nparam_0002=y";
    struct Case {
        const char* form;
        std::string bytes;
    };
    const Case cases[] = {
        {"UTF-16LE with its mark", "\xFF\xFE" + utf16le(text)},
        {"UTF-16LE without a mark", utf16le(text)},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text},
        {"UTF-8 without a mark", text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        AlgoParamTable t;
        const AlgoParamDefCheck check = parse_algo_param_def(c.bytes, t);
        EXPECT_TRUE(check.usable) << check.why;
        EXPECT_EQ(name_of(t, 1), u"x");
        EXPECT_EQ(name_of(t, 2), u"y");
        EXPECT_EQ(name_of(t, 10), u"na\u00efve");
        // Three of the four lines define something; the comment line must not count in any of the
        // encodings.
        EXPECT_EQ(defined_count(t), 3u);
    }
}

// A file is refused for two reasons here: it defines nothing, or one name stands for two
// parameters. The second would make a lookup by name ambiguous. The exact wording of the reason is
// checked, since the load function puts it into the log.
TEST(AlgoParamDefinitionLines, AFileIsUsableOnlyWithDefinitionsOfNamesOfTheirOwn) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* why;  // nullptr: usable
    };
    // Duplicates are judged on the finished table, not line by line. When "gain" moves from 5 to
    // 6, index 5 already holds "offset", so the file is usable. In the message the lower index
    // comes first, and names are compared after the cut to 128 characters but with their case.
    const Case cases[] = {
        {"empty", "", "it defines no parameter (no line param_NNNN=name)"},
        {"binary", std::string("\x00\x01\x02\xff\xfe\x00\x10", 7),
         "it defines no parameter (no line param_NNNN=name)"},
        {"comments only", utf16le("; nothing\r\n[section]\r\nkey=value\r\n"),
         "it defines no parameter (no line param_NNNN=name)"},
        {"a name twice", utf16le("param_0005=gain\nparam_0006=other\nparam_0300=gain\n"),
         "the name gain is given to parameters 5 and 300; every parameter needs a name of its own"},
        {"a name twice within its first 128 characters",
         utf16le("param_0001=" + std::string(128, 'a') + "b\nparam_0002=" + std::string(128, 'a') + "c\n"),
         "the name aaaa... is given to parameters 1 and 2; every parameter needs a name of its own"},
        // A later line for the same index replaces the name: no name is given twice then.
        {"a name replaced", utf16le("param_0005=gain\nparam_0005=offset\nparam_0006=gain\n"), nullptr},
        {"names differing in case", utf16le("param_0001=Gain\nparam_0002=gain\n"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlgoParamTable t;
        const AlgoParamDefCheck check = parse_algo_param_def(c.bytes, t);
        // A row without a reason is a usable file, and for it the reason must be empty as well.
        EXPECT_EQ(check.usable, c.why == nullptr);
        std::string why = check.why;
        // Shortens the run of 128 letters so that the expected message in the table stays
        // readable. Only that run is replaced: if the name had kept its 129th letter, a "b" would
        // remain behind the dots and the comparison would fail.
        if (const auto at = why.find(std::string(128, 'a')); at != std::string::npos)
            why.replace(at, 128, "aaaa...");
        EXPECT_EQ(why, c.why ? c.why : "");
    }
}

// The cut applies to both sides. The stored name loses its tail on parsing, and find() must
// shorten the name it is asked for in the same way, or the full name from the file would not be
// found.
TEST(AlgoParamDefinitionLines, NamesAreCutTo128CharactersAndCompareOnThose) {
    // 133 characters, five more than are kept.
    const std::string long_name = std::string(128, 'n') + "_tail";
    const AlgoParamTable t = parse(utf16le("param_0020=" + long_name + "\nparam_0021=Other\n"));
    EXPECT_EQ(name_of(t, 20), std::u16string(128, u'n'));
    EXPECT_EQ(t.find(long_name), 20);
    // A different tail still finds entry 20, because the two names agree in their first 128
    // characters.
    EXPECT_EQ(t.find(std::string(128, 'n') + "_another_tail"), 20);
    // One character fewer than the stored name finds nothing: the cut does not turn the comparison
    // into a prefix match.
    EXPECT_EQ(t.find(std::string(127, 'n')), -1);
    EXPECT_EQ(t.find("Other"), 21);
    EXPECT_EQ(t.find("other"), -1);  // case-sensitive
    EXPECT_EQ(t.find(""), -1);       // undefined entries have empty names but never match
}

// Index order decides, not file order: the line for 300 comes first in the file, yet 40 is found.
// The definition gives one name twice, so this state is reached by parsing directly and not by
// loading a file.
TEST(AlgoParamDefinitionLines, FindGivesTheFirstDefinedEntryOfAName) {
    const AlgoParamTable t = parse(utf16le("param_0300=twice\nparam_0040=twice\n"));
    EXPECT_EQ(t.find("twice"), 40);
    EXPECT_EQ(t.entry(766)->defined, false);
    // 766 is the last entry and exists even when undefined; 767 gives nullptr. Callers that walk
    // the table depend on this difference.
    EXPECT_EQ(t.entry(767), nullptr);
}

// The load functions work on state shared by the whole process: the program directory, the table
// behind algo_param_tbl() and the log. The fixture gives each test a directory of its own as the
// program directory and resets all three before and after, so that no test sees the definitions or
// messages of another.
class AlgoParamLoad : public ::testing::Test {
protected:
    void SetUp() override {
        log_reset();
        // Process number and test name together keep tests apart that run at the same time in
        // several processes.
        dir = std::filesystem::temp_directory_path() /
              ("kiv_algo_param_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left a directory of the same name; its definition file
        // must not be found by this test.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        platform::set_program_dir(dir);
        algo_param_tbl().clear();
    }
    void TearDown() override {
        // The program directory is set back before the directory is deleted, so it does not go on
        // naming a place that is gone.
        platform::set_program_dir({});
        algo_param_tbl().clear();
        std::filesystem::remove_all(dir);
        log_reset();
    }
    // Binary mode matters: a text stream may translate line feeds on some platforms, which would
    // break the two-byte units of UTF-16. The stream is a temporary, so the file is closed when
    // the statement ends and a load that follows sees all of it.
    void write_def(const std::string& bytes) {
        std::ofstream(dir / "algo_param_def.ini", std::ios::binary) << bytes;
    }
    // Serves as the program directory too, so a definition file written here is the one a load
    // finds.
    std::filesystem::path dir;
};

// A load must not merge. The second file leaves out index 1 and renames index 2, so a leftover
// name or mark from the first file would show at one of the two.
TEST_F(AlgoParamLoad, ReplacesTheWholeTableAndClearsTheMarks) {
    write_def(utf16le("param_0001=a\nparam_0002=b\n"));
    ASSERT_TRUE(load_algo_param_def());
    algo_param_tbl().mark_defined_used();
    EXPECT_TRUE(algo_param_entry(1)->used);
    // Index 3 has an entry but no definition, so marking the defined ones passes it by.
    EXPECT_FALSE(algo_param_entry(3)->used);

    write_def(utf16le("param_0002=c\n"));
    ASSERT_TRUE(load_algo_param_def());
    EXPECT_FALSE(algo_param_entry(1)->defined);
    EXPECT_EQ(algo_param_entry(2)->name, u"c");
    // Entry 2 was marked under its old name. The mark belongs to the earlier table and must not
    // carry over to the new name.
    EXPECT_FALSE(algo_param_entry(2)->used);
    // Two successful loads have left the log empty, so a load reports nothing unless it fails.
    EXPECT_EQ(log_history(), "");
}

// Goes through three ways in which the file cannot be read, one after the other at the same path,
// without loading again in between. The table from the first load has to survive all of them.
TEST_F(AlgoParamLoad, AFileThatCannotBeReadLeavesTheTableAsItWas) {
    write_def(utf16le("param_0001=kept\n"));
    ASSERT_TRUE(load_algo_param_def());
    const std::filesystem::path def = dir / "algo_param_def.ini";
    // The part of the message common to all three failures. When nothing exists at the path, a
    // list of the places searched follows it; a directory or a FIFO gives just this part.
    const std::string message = "\r\nFail to open the file [" + def.string() + "]\r\n";

    // The log needs no clearing before this first failure: the fixture has reset it and a
    // successful load writes nothing.
    std::filesystem::remove(def);
    EXPECT_FALSE(load_algo_param_def());
    // A file found nowhere: the places looked at follow, beside the program first.
    EXPECT_TRUE(log_history().starts_with(
        message + "No algo_param_def.ini in any of the places looked at: " + def.string() + " or "))
        << log_history();

    // Neither a directory nor a FIFO is read (a FIFO would never end).
    std::filesystem::create_directory(def);
    // The next check compares the whole log, so the text of the failure before must go first.
    log_clear();
    EXPECT_FALSE(load_algo_param_def());
    EXPECT_EQ(log_history(), message);
    // The path has to be free again before the FIFO can be made there.
    std::filesystem::remove(def);
    KIV_MAKE_FIFO_OR_SKIP(def);
    log_clear();
    EXPECT_FALSE(load_algo_param_def());
    EXPECT_EQ(log_history(), message);

    // Checked after the last failure, so it covers all three: "kept" is still found at index 1.
    EXPECT_EQ(algo_param_find("kept"), 1);
}

// Unlike the test before, these files can be read, but their contents are refused. The reason the
// parser gives appears in the log between the file's path and a full stop.
TEST_F(AlgoParamLoad, AFileThatCannotBeUsedIsNotLoaded) {
    write_def(utf16le("param_0001=kept\n"));
    ASSERT_TRUE(load_algo_param_def());
    const std::string def = (dir / "algo_param_def.ini").string();
    struct Case {
        std::string bytes;
        std::string logged;
    };
    // The first row gives a proper definition for index 1 and fails only because "a" comes back at
    // index 3. If it were parsed straight into the program's table, "kept" would be overwritten
    // before the refusal.
    const Case cases[] = {
        {utf16le("param_0001=a\nparam_0002=b\nparam_0003=a\n"),
         "\r\nThe definition file [" + def +
             "] cannot be used: the name a is given to parameters 1 and 3; every parameter needs a name of "
             "its own.\r\n"},
        {"", "\r\nThe definition file [" + def +
                 "] cannot be used: it defines no parameter (no line param_NNNN=name).\r\n"},
        {"\x7f\x45\x4c\x46garbage",
         "\r\nThe definition file [" + def +
             "] cannot be used: it defines no parameter (no line param_NNNN=name).\r\n"},
    };
    for (const Case& c : cases) {
        write_def(c.bytes);
        // Each row expects the complete log, so the message of the row before is removed.
        log_clear();
        EXPECT_FALSE(load_algo_param_def());
        EXPECT_EQ(log_history(), c.logged);
        // Checked after each row, so a refused file that changed the table is reported at the row
        // that caused it.
        EXPECT_EQ(algo_param_find("kept"), 1);
    }
}

// A definition file counts as a placeholder when it holds one particular line. The line must match
// as a whole, but it may stand anywhere in the file and in either encoding. The names from such a
// file are treated as guesses unless the caller has allowed placeholders.
TEST_F(AlgoParamLoad, OurPlaceholderIsKnownByItsLine) {
    const std::string definitions = "param_0000=x_real_dim\r\nparam_0001=y_real_dim\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool placeholder;
    };
    // The last row puts ";; " before the same words. They then make up just part of a line, and a
    // plain search of the text would wrongly take the file for a placeholder.
    const Case cases[] = {
        {"with the line",
         "\xFF\xFE" + utf16le(std::string(kAlgoParamDefPlaceholderLine) + "\r\n" + definitions), true},
        {"the line in UTF-8, further down", definitions + std::string(kAlgoParamDefPlaceholderLine) + "\r\n",
         true},
        {"a product's file", "\xFF\xFE" + utf16le("; parameter names\r\n" + definitions), false},
        {"the line's words inside another line",
         "\xFF\xFE" + utf16le(";; " + std::string(kAlgoParamDefPlaceholderLine) + "\r\n" + definitions),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_def(c.bytes);
        // A placeholder is a usable file and loads like any other; what differs is the flag kept
        // with the table.
        ASSERT_TRUE(load_algo_param_def()) << log_history();
        EXPECT_EQ(algo_param_tbl().placeholder(), c.placeholder);
        // Guesses unless the front end works on the simulated module.
        EXPECT_EQ(algo_param_names_are_guesses(), c.placeholder);
        // The permission is a switch apart from the table. While it is on, the names do not count
        // as guesses for either kind of file, though the table's own flag is left as it is.
        allow_placeholder_algo_param_def(true);
        EXPECT_FALSE(algo_param_names_are_guesses());
        // The switch outlives this turn of the loop, and the next row expects it to be off again.
        allow_placeholder_algo_param_def(false);
    }
}

// Uses the first and the last index, so a wrong offset would show at one of the two ends of the
// block.
TEST_F(AlgoParamLoad, FetchTakesTheValueOfTheNamedIndex) {
    write_def(utf16le("param_0000=zero\nparam_0766=last\n"));
    ASSERT_TRUE(load_algo_param_def());
    std::array<std::uint8_t, kAlgoParamBlockBytes> block{};
    algo_block_set_value(block, 0, 1.5f);
    algo_block_set_value(block, 766, -7.25f);
    // Value i stands at byte 4 + 4 * i as a little-endian float, behind a head of four bytes.
    // Index 0 is thus at byte 4 and index 766 at byte 3068. The bits are compared here to pin the
    // layout, apart from the lookup by name that follows.
    EXPECT_EQ(get_u32le(block, 4), std::bit_cast<std::uint32_t>(1.5f));
    EXPECT_EQ(get_u32le(block, 4 + 4 * 766), std::bit_cast<std::uint32_t>(-7.25f));
    EXPECT_EQ(algo_param_fetch(block, "zero"), 1.5f);
    EXPECT_EQ(algo_param_fetch(block, "last"), -7.25f);
    // A name that is not in the table gives 0.0, which a caller cannot tell from a stored zero.
    EXPECT_EQ(algo_param_fetch(block, "unknown"), 0.0f);
}

// The fixed blocks, packed through the program's table.
class AlgoParamPack : public AlgoParamLoad {
protected:
    // Defines the first `count` fixed-block names at indexes 100 + i (so a
    // mix-up of index and field number shows), with value i + 0.75.
    void define_fields(std::size_t count, std::string_view except = {}) {
        // Writes the names into a definition file and loads it, so packing runs through the
        // program's own table just as it would after a normal start.
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            const auto& f = algo_fixed_fields()[i];
            // The field left out gets neither a name nor a value, while the fields behind it keep
            // their indexes.
            if (f.name == except) continue;
            text += "param_" + std::to_string(100 + i) + "=" + std::string(f.name) + "\n";
            // The fraction 0.75 tells the two kinds of field apart: field 8 has the value 8.75,
            // which must arrive as 8 in an integer field, while a float field has to keep its
            // fraction.
            algo_block_set_value(block, 100 + i, static_cast<float>(i) + 0.75f);
        }
        write_def(utf16le(text));
        ASSERT_TRUE(load_algo_param_def());
        // Packing must overwrite this pattern. A byte that still holds 0xEE afterwards was not
        // written, and a field expected to be zero cannot pass by having been zero before.
        fixed.fill(0xEE);
    }
    // Takes the field number in the fixed block, not the index in the table, which is 100 higher
    // in these tests. As in the named block, four bytes of head come before the fields.
    std::int32_t int_field(std::size_t i) { return static_cast<std::int32_t>(get_u32le(fixed, 4 + 4 * i)); }
    // Reads the four bytes as the bits of a float and not as a number to convert.
    float float_field(std::size_t i) { return std::bit_cast<float>(get_u32le(fixed, 4 + 4 * i)); }

    // The source of a pack call, addressed by table index; fixed, below, is the destination,
    // addressed by field number.
    std::array<std::uint8_t, kAlgoParamBlockBytes> block{};
    std::array<std::uint8_t, kAlgoFixedBlockBytes> fixed{};
};

// The three versions share one field list and differ in how much of it they take: 103, 105 or 185
// fields. The rest of the destination must keep what it held.
TEST_F(AlgoParamPack, EachVersionWritesItsHeadAndFieldsAndNothingBehind) {
    // The end follows from the field count as 4 + 4 * fields: 103 fields end at 416, 105 at 424
    // and 185 at 744.
    struct Case {
        void (*pack)(algo_fixed_block, const_algo_param_block);
        std::uint8_t minor;
        std::size_t fields;
        std::size_t end;  // first byte not written
    };
    for (const Case& c : {Case{algo_param_pack_v12, 2, 103, 416}, Case{algo_param_pack_v13, 3, 105, 424},
                          Case{algo_param_pack_v14, 4, 185, 744}}) {
        SCOPED_TRACE(c.fields);
        // All 185 names are defined for the shorter versions as well, so a version that packed too
        // many fields would write real bytes past its end. The call also fills fixed again, which
        // removes what the version before wrote.
        define_fields(185);
        c.pack(fixed, block);
        // The head is the same for the three versions apart from the byte at 2, which tells them
        // apart: a 16-bit 1024 in bytes 0 and 1, then the minor number, then 1.
        EXPECT_EQ(get_u16le(fixed, 0), 1024);
        EXPECT_EQ(fixed[2], c.minor);
        EXPECT_EQ(fixed[3], 1);
        for (std::size_t i = 0; i < c.fields; ++i) {
            SCOPED_TRACE(algo_fixed_fields()[i].name);
            if (algo_fixed_fields()[i].integer)
                EXPECT_EQ(int_field(i), static_cast<std::int32_t>(i));
            else
                EXPECT_EQ(float_field(i), static_cast<float>(i) + 0.75f);
        }
        // Starts at the first byte behind the last field and runs to the end of the array, so a
        // single stray write is caught.
        EXPECT_TRUE(
            std::all_of(fixed.begin() + c.end, fixed.end(), [](std::uint8_t b) { return b == 0xEE; }));
    }
}

// The fixed blocks' field list as the module's algorithm takes it, written out
// here: a name out of place would put a value into another parameter.
constexpr std::array<std::string_view, 185> kFixedFieldNames = {"x_real_dim",
                                                                "y_real_dim",
                                                                "jig_rad_in_mm",
                                                                "finger_split_lo_thr_in_mm",
                                                                "finger_split_hi_thr_in_mm",
                                                                "w_fail_thr_in_mm",
                                                                "h_fail_thr_in_mm",
                                                                "hold_thr_in_mm",
                                                                "waiting_count_thr",
                                                                "screen_height_ratio_thr1",
                                                                "screen_height_ratio_thr2",
                                                                "screen_height_ratio_thr3",
                                                                "screen_width_ratio_thr1",
                                                                "screen_width_ratio_thr2",
                                                                "disOne_thr_in_times_w_f_thr",
                                                                "diff_len_thr",
                                                                "dt_oo_l_r_ratio_thr",
                                                                "dt_oo_l_r_pix_thr",
                                                                "dt_oo_dist_r_thr_in_mm",
                                                                "dt_trans_wait_count_thr",
                                                                "ot_cheat_fail_ratio_in_times_f_thr",
                                                                "ot_box_range_in_times_f_thr",
                                                                "dt_cheat_fail_ratio_in_times_f_thr",
                                                                "dt_box_range_in_times_f_thr",
                                                                "ot_obj_len_adj_thr",
                                                                "ot_obj_len_cen_adj_ratio",
                                                                "dis01_thr_in_times_w_f_thr",
                                                                "dt_box_checking_ok_thr",
                                                                "dt_box_adj_ratio_in_times_w_f_thr",
                                                                "dt_bottom_gap_match_sel_thr_in_mm",
                                                                "vector_similar_thr",
                                                                "demerge_ini_ratio",
                                                                "smooth_const_in_mm",
                                                                "smooth_alpha_lo",
                                                                "smooth_alpha_hi",
                                                                "range_10_1_10_2_in_mm",
                                                                "smooth_alpha_10_1",
                                                                "smooth_alpha_10_2",
                                                                "smooth_alpha_9_1",
                                                                "move_lift_speed_thr_in_mm",
                                                                "move_lift_dist_thr_in_mm",
                                                                "move_lift_cur_pre_speed_ratio",
                                                                "move_lift_release_count",
                                                                "range_x_9_1_9_6_release_in_mm",
                                                                "dual_smooth_alpha_lo",
                                                                "dual_smooth_alpha_hi",
                                                                "dual_select_thr",
                                                                "one_one_finger_rad_thr_in_mm",
                                                                "one_one_reivse_thr_in_mm",
                                                                "dual_select_vec_sim_hi_thr",
                                                                "dual_select_vec_sim_lo_thr",
                                                                "two_object_111_distance_thr_mm",
                                                                "single_accuracy_w_thr",
                                                                "single_accuracy_h_thr",
                                                                "cluster_center_weighting",
                                                                "cluster_center_gravity_change_thr",
                                                                "Cal02_fail_thr",
                                                                "Logo_91_96_check_thr",
                                                                "smooth_filter_parp_select",
                                                                "hold_dual_sec_thr_in_mm",
                                                                "dt_downtoup_y_no_one_thr",
                                                                "screen_width_dt_from_ot_ratio_thr1",
                                                                "screen_width_dt_from_ot_ratio_thr2",
                                                                "screen_height_dt_from_ot_ratio_thr1",
                                                                "screen_height_dt_from_ot_ratio_thr2",
                                                                "profile_compensate_range_thr_0",
                                                                "profile_compensate_range_thr_1",
                                                                "profile_compensate_range_thr_2",
                                                                "profile_compensate_cluster_size_thr_0",
                                                                "profile_compensate_cluster_size_thr_1",
                                                                "profile_compensate_cluster_size_thr_2",
                                                                "screen_height_ratio_dual_111up_thr",
                                                                "const_211_force_assign_ratio",
                                                                "const_lefttop_corner_dis_in_mm",
                                                                "const_212_lefttop_corner_dis_in_mm",
                                                                "const_211_lefttop_corner_disx_in_mm",
                                                                "const_211_lefttop_corner_disy_in_mm",
                                                                "const_112_lefttop_corner_dis_in_mm",
                                                                "const_toolbar_obj_ratio",
                                                                "const_toolbar_obj_max_size_in_mm",
                                                                "const_toolbar_obj_min_size_in_mm",
                                                                "const_121_region_ratio",
                                                                "const_single_lefttop_corner_x_in_mm",
                                                                "const_single_lefttop_corner_y_in_mm",
                                                                "smooth_const_lt_in_mm",
                                                                "smooth_alpha_hi_lt",
                                                                "corner_th_in_mm",
                                                                "const_211_similarity_th",
                                                                "const_211_similarity_region_x",
                                                                "const_122_rightdown_corner_disx_in_mm",
                                                                "const_122_rightdown_corner_disy_in_mm",
                                                                "const_121_rightdown_corner_disx_in_mm",
                                                                "const_121_rightdown_corner_disy_in_mm",
                                                                "skip_dis_ratio",
                                                                "skip_edge_margin",
                                                                "skip_edge_defaultth",
                                                                "min_skip_edge_th",
                                                                "skip_frame_th",
                                                                "finger_dt_split_ratio",
                                                                "dualtosingle_edge_margin",
                                                                "dualtosingle_x_ratio",
                                                                "dualtosingle_y_ratio",
                                                                "objdemerge_th",
                                                                "hold_edge_th",
                                                                "match_id_thr",
                                                                "logo_shift_dx0",
                                                                "logo_shift_dx1",
                                                                "logo_shift_dx2",
                                                                "logo_shift_dx3",
                                                                "logo_shift_dx4",
                                                                "logo_shift_dx5",
                                                                "logo_shift_dx6",
                                                                "logo_shift_dx7",
                                                                "logo_shift_dx8",
                                                                "logo_shift_dx9",
                                                                "logo_shift_dx10",
                                                                "logo_shift_dx11",
                                                                "logo_shift_dx12",
                                                                "logo_shift_dx13",
                                                                "logo_shift_dx14",
                                                                "logo_shift_dx15",
                                                                "logo_shift_dx16",
                                                                "logo_shift_dx17",
                                                                "logo_shift_dx18",
                                                                "logo_shift_dx19",
                                                                "logo_shift_dx20",
                                                                "logo_shift_dx21",
                                                                "logo_shift_dx22",
                                                                "logo_shift_dx23",
                                                                "logo_shift_dx24",
                                                                "logo_shift_dx25",
                                                                "logo_shift_dx26",
                                                                "logo_shift_dx27",
                                                                "logo_shift_dx28",
                                                                "logo_shift_dx29",
                                                                "logo_shift_dy0",
                                                                "logo_shift_dy1",
                                                                "logo_shift_dy2",
                                                                "logo_shift_dy3",
                                                                "logo_shift_dy4",
                                                                "logo_shift_dy5",
                                                                "logo_shift_dy6",
                                                                "logo_shift_dy7",
                                                                "logo_shift_dy8",
                                                                "logo_shift_dy9",
                                                                "logo_shift_dy10",
                                                                "logo_shift_dy11",
                                                                "logo_shift_dy12",
                                                                "logo_shift_dy13",
                                                                "logo_shift_dy14",
                                                                "logo_shift_dy15",
                                                                "logo_shift_dy16",
                                                                "logo_shift_dy17",
                                                                "logo_shift_dy18",
                                                                "logo_shift_dy19",
                                                                "logo_shift_dy20",
                                                                "logo_shift_dy21",
                                                                "logo_shift_dy22",
                                                                "logo_shift_dy23",
                                                                "logo_shift_dy24",
                                                                "logo_shift_dy25",
                                                                "logo_shift_dy26",
                                                                "logo_shift_dy27",
                                                                "logo_shift_dy28",
                                                                "logo_shift_dy29",
                                                                "LO_Shift_0",
                                                                "LO_Shift_1",
                                                                "LO_Shift_2",
                                                                "LO_Shift_3",
                                                                "LO_Shift_4",
                                                                "LO_Shift_5",
                                                                "LO_Shift_6",
                                                                "LO_Shift_7",
                                                                "SO_Shift_0",
                                                                "SO_Shift_1",
                                                                "SO_Shift_2",
                                                                "SO_Shift_3",
                                                                "SO_Shift_4",
                                                                "SO_Shift_5",
                                                                "SO_Shift_6",
                                                                "SO_Shift_7",
                                                                "ET_Shift_0",
                                                                "ET_Shift_1",
                                                                "Box_Size_0",
                                                                "Box_Size_1"};

// Compares the program's field list with the copy above, first the names and then which fields are
// integers. Both decide the bytes of the block: the position gives the offset, the integer flag
// the way the value is stored.
TEST_F(AlgoParamPack, FieldsAreTheListedOnesInTheirOrder) {
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(algo_fixed_fields().size(), kFixedFieldNames.size());
    for (std::size_t i = 0; i < kFixedFieldNames.size(); ++i)
        EXPECT_EQ(algo_fixed_fields()[i].name, kFixedFieldNames[i]) << "field " << i;
    // Collected as a list of positions, so a failure prints all the integer fields at once instead
    // of stopping at a single flag.
    std::vector<std::size_t> integers;
    for (std::size_t i = 0; i < algo_fixed_fields().size(); ++i)
        if (algo_fixed_fields()[i].integer) integers.push_back(i);
    // The highest one is 104, the last field of version 13. The 80 fields that version 14 adds,
    // 105 to 184, are all floats.
    EXPECT_EQ(integers, (std::vector<std::size_t>{8, 15, 17, 19, 24, 27, 42, 58, 86, 87, 88, 94, 95, 96, 97,
                                                  99, 102, 103, 104}));
}

// A fixed-block name missing from the definition file does not stop the packing or move the other
// fields; its own place is filled with zero.
TEST_F(AlgoParamPack, AnUndefinedNameGivesZero) {
    // Defines fields 0 to 104 without the last, match_id_thr, which is the last one version 13
    // packs.
    define_fields(105, "match_id_thr");
    algo_param_pack_v13(fixed, block);
    // The destination held 0xEE before, so the zero must have been written and is not just an
    // untouched place.
    EXPECT_EQ(get_u32le(fixed, 4 + 4 * 104), 0u);
    // The field just before the gap still holds its own value, 103 from 103.75.
    EXPECT_EQ(int_field(103), 103);
}

// Conversion drops the fraction, so -2.75 gives -2 and not -3. Values an int32 cannot hold go to
// its nearest limit: 3.0e9 becomes 2147483647. A NaN gives 0. A bare C++ cast is undefined for
// those inputs, so the range has to be dealt with before the conversion.
TEST_F(AlgoParamPack, IntegerFieldsTruncateTowardZero) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        std::int32_t stored;
    };
    // waiting_count_thr, field 8, is an integer field.
    for (const Case& c : {Case{2.75f, 2}, Case{-2.75f, -2}, Case{-0.5f, 0}, Case{16777216.0f, 16777216},
                          Case{3.0e9f, std::numeric_limits<std::int32_t>::max()},
                          Case{-3.0e9f, std::numeric_limits<std::int32_t>::min()}, Case{kNaN, 0}}) {
        SCOPED_TRACE(c.value);
        // Nine names are enough to reach field 8. Version 12 still packs 103 fields and treats the
        // other 94 as undefined names.
        define_fields(9);
        // Index 108 is 100 + 8, the place define_fields() gave to field 8. The order matters:
        // define_fields() stores 8.75 there, so the value of the case has to be put in afterwards.
        algo_block_set_value(block, 108, c.value);
        algo_param_pack_v12(fixed, block);
        EXPECT_EQ(int_field(8), c.stored);
    }
}

// Reads the definition file found beside the built programs, not one made by the test. It has to
// parse as usable, list the fixed-block names from index 0 on and declare itself a placeholder
// both in a form the program recognises and in words a reader understands.
TEST(AlgoParamShippedDefault, NamesTheFixedBlockFieldsInOrderAndSaysItIsOurs) {
    // KIV_BIN_DIR is a macro that must be supplied when the test is compiled.
    const std::filesystem::path file = std::filesystem::path(KIV_BIN_DIR) / "algo_param_def.ini";
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    // The extra parentheses around the first iterator are needed: without them C++ would read the
    // line as the declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 2u);
    // The file must carry the UTF-16LE mark. The decoding loop below relies on that when it starts
    // at byte 2.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");

    AlgoParamTable t;
    const AlgoParamDefCheck check = parse_algo_param_def(bytes, t);
    EXPECT_TRUE(check.usable) << check.why;
    // The parser reports the placeholder in its result and also records it in the table, and the
    // two must agree.
    EXPECT_TRUE(check.placeholder);
    EXPECT_TRUE(t.placeholder());
    // Here index and field number are the same, without the offset of 100 used in the packing
    // tests. Every entry behind the last field has to be undefined, so the file adds no names of
    // its own.
    for (std::size_t i = 0; i < kAlgoParamCount; ++i) {
        SCOPED_TRACE(i);
        if (i < algo_fixed_fields().size())
            EXPECT_EQ(t.entry(i)->key, algo_fixed_fields()[i].name);
        else
            EXPECT_FALSE(t.entry(i)->defined);
    }
    // Pairs of bytes are put together by hand, low byte first. The casts to unsigned char matter
    // where char is signed: a byte such as 0xE9 would otherwise be extended with ones and spoil
    // the high half. The condition i + 1 < size() keeps the loop from reading past an odd last
    // byte.
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    // The words are searched for anywhere in the text, so the wording around them may change.
    EXPECT_NE(codec::utf16_to_utf8(text).find("not the product's table"), std::string::npos);
}

// Runs the tool that writes the definition file in three situations: no file, a default that
// differs from the current one, and a file without the placeholder line. The first two must end
// with the shipped bytes, the third with the file untouched.
TEST(AlgoParamShippedDefault, TheGeneratorReplacesOnlyItsOwnDefault) {
    KIV_SKIP_WITHOUT_PROGRAM_RUNS();
    const test::ScratchDir dir("algo-param-def-tool");
    const auto file = dir.path() / "algo_param_def.ini";
    // Gives the tool the target path as its one argument and returns its exit status. All runs
    // work on the same path, so each starts from whatever the test put there last.
    const auto generate = [&] {
        return test::run_executable(dir, KIV_ALGO_PARAM_DEF_TOOL, {file.string()}).status;
    };
    // Taken from the programs' directory as the reference; the tool has to reproduce it byte for
    // byte.
    const std::string shipped =
        test::read_text_file(std::filesystem::path(KIV_BIN_DIR) / "algo_param_def.ini");

    ASSERT_EQ(generate(), 0);  // no file yet
    EXPECT_EQ(test::read_text_file(file), shipped);

    dir.write("algo_param_def.ini", shipped.substr(0, shipped.size() - 10));  // an older default of ours
    // The ten bytes cut off are five UTF-16 characters at the end. The file therefore differs from
    // the shipped one, and the comparison that follows shows that it was really written again.
    ASSERT_EQ(generate(), 0);
    EXPECT_EQ(test::read_text_file(file), shipped);

    // Has a mark and a valid definition but not the line that makes a file a placeholder, so the
    // tool has to take it for someone else's.
    const std::string product = utf16le(u"\uFEFFparam_0000=product_name\r\n");
    dir.write("algo_param_def.ini", product);
    // Leaving a file alone counts as success too, so the status is 0 here as well.
    ASSERT_EQ(generate(), 0);
    EXPECT_EQ(test::read_text_file(file), product);
}

}  // namespace
}  // namespace kiv
