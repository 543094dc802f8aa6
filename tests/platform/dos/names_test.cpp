/*
 * Pins down how host file names become DOS names of up to eight places, a dot and three more: what
 * canonicalName accepts and how it folds it, how matchesPattern compares a pattern with a name,
 * and what assignDosNames hands out for a listing. The first two tests run tables in a loop, so a
 * new rule is a new row. The alias tests pass whole listings, because an alias depends on the
 * other names in the directory, and one feeds the results back through canonicalName to check that
 * they are valid DOS names.
 */
#include "platform/dos/names.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tb::dos::detail {
namespace {

TEST(DosNames, CanonicalFormAndRefusals) {
    struct Case {
        const char* name;
        bool wildcards;
        const char* canonical;  // nullptr: refused
    };
    // The length limits are tested from both sides: 12345678.123 fills all eight and three places
    // and passes, 123456789.TNB and SONG.TNBX are one place too long. A device name is refused in
    // either case and with an extension (nul.txt, Com1.TNB), but just as the whole stem, so COM10
    // and CONSOLE pass.
    const Case cases[] = {
        {"SONG.TNB", false, "SONG.TNB"},
        {"song.tnb", false, "SONG.TNB"},
        {"README", false, "README"},
        {"README.", false, "README"},
        {"A1!#$%&'.()~", false, "A1!#$%&'.()~"},
        {"12345678.123", false, "12345678.123"},
        {"123456789.TNB", false, nullptr},
        {"SONG.TNBX", false, nullptr},
        {"A.B.C", false, nullptr},
        {"MY SONG.TNB", false, nullptr},
        {"A+B.TNB", false, nullptr},
        {"A;B", false, nullptr},
        {"\xE4"
         "B.TNB",
         false, nullptr},
        {"", false, nullptr},
        {".TNB", false, nullptr},
        {"SONG..", false, nullptr},
        {"CON", false, nullptr},
        {"nul.txt", false, nullptr},
        {"Com1.TNB", false, nullptr},
        {"LPT9", false, nullptr},
        {"CLOCK$", false, nullptr},
        {"COM10", false, "COM10"},
        {"CONSOLE", false, "CONSOLE"},
        {"*.TNB", false, nullptr},
        {"*.tnb", true, "*.TNB"},
        {"*.*", true, "*.*"},
        {"S?NG", true, "S?NG"},
    };
    for (const Case& c : cases) {
        // The marker shows that a refusal leaves the output string as it was, besides returning
        // false.
        std::string canonical = "unchanged";
        const bool accepted = canonicalName(c.name, c.wildcards, canonical);
        EXPECT_EQ(accepted, c.canonical != nullptr) << c.name;
        EXPECT_EQ(canonical, accepted ? c.canonical : "unchanged") << c.name;
    }
}

TEST(DosNames, PatternsMatchAsDos) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Stem and extension match separately. A pattern without a dot asks for an empty extension, so
    // "*" takes README but not SONG.TNB, while "*.*" takes README too.
    const Case cases[] = {
        {"*.*", "SONG.TNB", true},
        {"*.*", "README", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"*.TNB", "SONG.TNB", true},
        {"*.TNB", "SONG.WAV", false},
        {"*.TNB", "SONG", false},
        {"*.AIF", "SOUND~1.AIF", true},
        {"*", "README", true},
        {"*", "SONG.TNB", false},
        {"?", "A", true},
        {"?", "AB", false},
        {"S?NG.*", "SONG.TNB", true},
        {"S?NG.*", "SING", true},
        {"S*X.TNB", "SONG.TNB", true},  // DOS ignores what follows a '*'
        {"SONG.TNB", "SONG.TNB", true},
        {"SONG.TNB", "SONGS.TNB", false},
        {"*.TNB", "..", false},
        {"*", ".", true},
        {"?", ".", true},
        {"?", "..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(DosNames, AliasesAreUniqueAndStable) {
    const std::vector<std::string> host = {
        "SONG.TNB",      "song.tnb",   // the upper-case one keeps its name
        "Mixed.Tnb",     "mixed.tnb",  // neither is upper case: both get aliases
        "readme.txt",    "My Song.tnb",
        "My Song 2.tnb", "archive.tar.gz",
        ".bashrc",       "LongFileName.wav",
        "sound.aiff",    "MYSONG~1.TNB",
        "con",           "...",
        "name.",         "caf\xC3\xA9.wav",
    };
    // Keyed by host name, so the comparison does not depend on the order in which the pairs come
    // back.
    std::map<std::string, std::string> dosOf;
    for (const auto& pair : assignDosNames(host)) dosOf[pair.host] = pair.dos;
    // A real DOS name is never given away: MYSONG~1.TNB exists, so the two "My Song" files start
    // at ~2. The numbers go by byte order, not list order: a space (0x20) sorts before a dot
    // (0x2E), which puts "My Song 2.tnb" ahead of "My Song.tnb".
    const std::map<std::string, std::string> expected = {
        {"SONG.TNB", "SONG.TNB"},
        {"song.tnb", "SONG~1.TNB"},
        {"Mixed.Tnb", "MIXED~1.TNB"},
        {"mixed.tnb", "MIXED~2.TNB"},
        {"readme.txt", "README.TXT"},
        {"MYSONG~1.TNB", "MYSONG~1.TNB"},
        {"My Song 2.tnb", "MYSONG~2.TNB"},
        {"My Song.tnb", "MYSONG~3.TNB"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {".bashrc", "BASHRC~1"},
        {"LongFileName.wav", "LONGFI~1.WAV"},
        {"sound.aiff", "SOUND~1.AIF"},
        {"con", "CON~1"},
        {"...", "_~1"},
        {"name.", "NAME~1"},
        {"caf\xC3\xA9.wav", "CAF_~1.WAV"},
    };
    EXPECT_EQ(dosOf, expected);

    // The same directory listed in another order gives the same names.
    std::vector<std::string> reversed(host.rbegin(), host.rend());
    for (const auto& pair : assignDosNames(reversed)) EXPECT_EQ(pair.dos, dosOf[pair.host]);
}

TEST(DosNames, ManyAliasesOfOneStemStayWithinEightPlaces) {
    std::vector<std::string> host;
    // 120 names push the numbers to three digits, where the stem must give way: LONG, the tilde
    // and 100 make exactly eight places.
    for (int i = 0; i < 120; ++i) host.push_back("long name " + std::to_string(i) + ".wav");
    std::set<std::string> seen;
    for (const auto& pair : assignDosNames(host)) {
        std::string canonical;
        EXPECT_TRUE(canonicalName(pair.dos, false, canonical)) << pair.dos;
        EXPECT_TRUE(seen.insert(pair.dos).second) << pair.dos;
    }
    EXPECT_TRUE(seen.contains("LONG~100.WAV"));
}

}  // namespace
}  // namespace tb::dos::detail
