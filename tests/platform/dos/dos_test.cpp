/*
 * Drives DOS-style file calls against real host folders and checks that a program sees DOS names,
 * limits and error codes while the host files keep their own names. Tests set up files on the host
 * side, act through the DOS calls, and compare the outcome on either side. The calls are free
 * functions working on whichever DOS state is current: the fixture holds one, and a test needing
 * another makes it current for a scope. A return value tells that a call failed and lastError()
 * tells why, so the error is read before the next call.
 */
#include "platform/dos/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "platform/dos/dos_state.h"
#include "platform/machine/machine.h"
#include "tests/platform/dos/test_host.h"
#include "tests/support/temp_folder.h"

namespace tb::dos {
namespace {

namespace fs = std::filesystem;

// Each test runs with a DOS state of its own in a fresh temporary directory that is the current
// directory.
class DosTest : public ::testing::Test {
  protected:
    // Relative DOS paths are resolved from the process's current directory, so the folder must be
    // entered before a test makes its first call.
    void SetUp() override { folder_.enter(); }

    void hostFile(const fs::path& name, const std::string& content = "x") {
        test::writeFile(root_ / name, content);
    }
    std::string hostContent(const fs::path& name) { return test::readFile(root_ / name); }
    // name -> attributes of everything a search finds.
    static std::vector<std::pair<std::string, uint8_t>> search(const char* pattern, uint8_t mask) {
        std::vector<std::pair<std::string, uint8_t>> found;
        FindData data;
        for (bool more = findFirst(pattern, mask, data); more; more = findNext(data))
            found.emplace_back(data.name, data.attributes);
        // A search that matches nothing ends with the same error as one that runs out, so this
        // holds for an empty result too. A pattern with a missing directory or a wrong drive gives
        // other errors and does not belong in this helper.
        EXPECT_EQ(lastError(), ERR_NO_MORE_FILES);
        return found;
    }
    static std::vector<std::string> names(const char* pattern, uint8_t mask) {
        std::vector<std::string> out;
        for (auto& [name, attributes] : search(pattern, mask)) out.push_back(name);
        return out;
    }
    static std::string readAll(const char* dosPath) {
        // A failed open comes back as the error number in angle brackets, so a comparison with the
        // expected content shows the reason. Content beyond the 4096 bytes of the single read is
        // left out.
        const int handle = open(dosPath, OpenMode::Read);
        if (handle < 0) return "<" + std::to_string(lastError()) + ">";
        std::string out(4096, '\0');
        const int32_t got = read(handle, out.data(), static_cast<uint32_t>(out.size()));
        EXPECT_TRUE(close(handle));
        out.resize(got < 0 ? 0 : got);
        return out;
    }

    tb::test::TempFolder folder_;
    // Members are initialised in the order they are declared, so folder_ has to stand before
    // root_.
    const fs::path root_ = folder_.path();
    test::TestDos dos_;
};

TEST_F(DosTest, ListsHostNamesAsDosNamesThatOpenTheRealFiles) {
    hostFile("SONG.TNB", "upper");
    hostFile("song.tnb", "lower");
    hostFile("My Song.tnb", "spaced");
    hostFile("beat.wav", "beat");
    hostFile("loop.aiff", "aiff");
    hostFile(".hidden", "hidden");
    fs::create_directory(root_ / "Sample Dir");
    fs::create_directory(root_ / "kit");
    ASSERT_EQ(mkfifo((root_ / "pipe").c_str(), 0600), 0);

    // A name that fits DOS once in capitals keeps it, as "beat.wav" does. Others lose dots and
    // spaces, are cut to six characters and get a number, so "My Song.tnb" becomes MYSONG~1.TNB.
    // "song.tnb" needs a number because SONG.TNB is taken by the file with exactly that name. A
    // leading dot makes a file hidden, and a FIFO counts as a system file.
    const std::vector<std::pair<std::string, uint8_t>> everything = {
        {".", ATTR_DIRECTORY},     {"..", ATTR_DIRECTORY},  {"BEAT.WAV", 0},
        {"HIDDEN~1", ATTR_HIDDEN}, {"KIT", ATTR_DIRECTORY}, {"LOOP~1.AIF", 0},
        {"MYSONG~1.TNB", 0},       {"PIPE", ATTR_SYSTEM},   {"SAMPLE~1", ATTR_DIRECTORY},
        {"SONG.TNB", 0},           {"SONG~1.TNB", 0},
    };
    EXPECT_EQ(search("*.*", ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY), everything);

    struct Case {
        const char* pattern;
        uint8_t mask;
        std::vector<std::string> names;
    };
    // The mask adds kinds of entries to the plain files and does not filter those out. "*" has no
    // extension part, so it matches only names without one and leaves out BEAT.WAV. "s?ng.tnb"
    // takes exactly one character for the question mark and so misses SONG~1.TNB. The volume bit
    // changes nothing.
    const Case cases[] = {
        {"*.*", 0, {"BEAT.WAV", "LOOP~1.AIF", "MYSONG~1.TNB", "SONG.TNB", "SONG~1.TNB"}},
        {"*.*",
         ATTR_DIRECTORY,
         {".", "..", "BEAT.WAV", "KIT", "LOOP~1.AIF", "MYSONG~1.TNB", "SAMPLE~1", "SONG.TNB",
          "SONG~1.TNB"}},
        {"*.tnb", 0, {"MYSONG~1.TNB", "SONG.TNB", "SONG~1.TNB"}},
        {"*.AIF", 0, {"LOOP~1.AIF"}},
        {"*", ATTR_DIRECTORY, {".", "..", "KIT", "SAMPLE~1"}},
        {"s?ng.tnb", 0, {"SONG.TNB"}},
        {"*.XYZ", ATTR_DIRECTORY, {}},
        {"*.*", ATTR_VOLUME, {"BEAT.WAV", "LOOP~1.AIF", "MYSONG~1.TNB", "SONG.TNB", "SONG~1.TNB"}},
    };
    for (const Case& c : cases) EXPECT_EQ(names(c.pattern, c.mask), c.names) << c.pattern;

    const std::map<std::string, std::string> contents = {
        {"SONG.TNB", "upper"},
        {"song~1.tnb", "lower"},
        {"MYSONG~1.TNB", "spaced"},
        {"loop~1.aif", "aiff"},
        {"HIDDEN~1", "hidden"},
        {"Beat.Wav", "beat"},
        {"SAMPLE~1\\..\\BEAT.WAV", "beat"},
    };
    // Names are found in any letter case, and an alias also works as a directory in the middle of
    // a path.
    for (const auto& [dosName, content] : contents)
        EXPECT_EQ(readAll(dosName.c_str()), content) << dosName;

    // A FIFO is no file to DOS: refused at once rather than blocking the program.
    EXPECT_EQ(open("PIPE", OpenMode::Read), -1);
    EXPECT_EQ(lastError(), ERR_ACCESS_DENIED);
}

TEST_F(DosTest, SearchReportsSizeAndDateAndTakesADirectoryPart) {
    fs::create_directories(root_ / "Songs Folder");
    hostFile("Songs Folder/tune.tnb", std::string(6176, 'a'));
    const time_t when = 1700000000;  // 14 November 2023
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root_ / "Songs Folder/tune.tnb").c_str(), times, 0), 0);

    FindData data;
    ASSERT_TRUE(findFirst("SONGSF~1\\*.TNB", 0, data));
    EXPECT_STREQ(data.name, "TUNE.TNB");
    EXPECT_EQ(data.size, 6176u);
    // The DOS date is in local time, so the expected day and hour depend on the time zone of the
    // machine running the test.
    struct tm local {};
    localtime_r(&when, &local);
    // The date word holds the years since 1980 from bit 9, the month from bit 5 and the day in the
    // low five bits. For 14 November 2023 that is 43 * 512 + 11 * 32 + 14 = 22382. The hour is in
    // the top five bits of the time word.
    EXPECT_EQ(data.date >> 9, 2023 - 1980);
    EXPECT_EQ((data.date >> 5) & 15, local.tm_mon + 1);
    EXPECT_EQ(data.date & 31, local.tm_mday);
    EXPECT_EQ(data.time >> 11, local.tm_hour);
    EXPECT_FALSE(findNext(data));
    EXPECT_EQ(lastError(), ERR_NO_MORE_FILES);

    // The search goes on over what the directory held when it began.
    ASSERT_TRUE(findFirst("*.*", ATTR_DIRECTORY, data));
    // This name would match the running search, so it would show up if findNext read the directory
    // again.
    hostFile("late.tnb");
    std::vector<std::string> seen = {data.name};
    while (findNext(data)) seen.push_back(data.name);
    EXPECT_EQ(seen, (std::vector<std::string>{".", "..", "SONGSF~1"}));

    // A missing directory and a missing drive are told apart by the error, and neither is reported
    // as an empty search.
    EXPECT_FALSE(findFirst("NOWHERE\\*.*", ATTR_DIRECTORY, data));
    EXPECT_EQ(lastError(), ERR_PATH_NOT_FOUND);
    EXPECT_FALSE(findFirst("D:\\*.*", ATTR_DIRECTORY, data));
    EXPECT_EQ(lastError(), ERR_INVALID_DRIVE);
}

TEST_F(DosTest, RootListsNoDotEntries) {
    FindData data;
    ASSERT_TRUE(findFirst("C:\\*.*", ATTR_DIRECTORY, data));
    // The first entry is already in data, so it is checked before findNext overwrites it.
    do {
        EXPECT_STRNE(data.name, ".");
        EXPECT_STRNE(data.name, "..");
    } while (findNext(data));
}

TEST_F(DosTest, RefusesNamesDosWouldRefuse) {
    // Device names are refused with an extension or a directory in front as well. The others are
    // too long in the name or the extension, have a second dot, or contain a space, a wildcard, a
    // reserved sign or bytes outside ASCII. Such names are refused and not shortened, which could
    // hit another file.
    const char* refused[] = {"CON",       "nul.txt", "LPT1.TNB",    "aux",     "TOOLONGNAME.TNB",
                             "SONG.TNBX", "A.B.C",   "MY SONG.TNB", "A*.TNB",  "WHAT?.TNB",
                             "A<B.TNB",   "A|B",     "A\"B",        "C:\\CON", "\xE9T\xE9.WAV"};
    for (const char* name : refused) {
        EXPECT_EQ(create(name), -1) << name;
        EXPECT_EQ(lastError(), ERR_INVALID_NAME) << name;
        EXPECT_EQ(open(name, OpenMode::Read), -1) << name;
    }
    EXPECT_TRUE(fs::is_empty(root_)) << "a refused name left a host file behind";
}

TEST_F(DosTest, DriveAndDirectoryQueriesAndChanges) {
    EXPECT_EQ(currentDrive(), DRIVE_C);
    EXPECT_TRUE(setCurrentDrive(DRIVE_C));
    // Drives count from 1 for A, so these are A, B, D and Z. A refused change leaves C current, as
    // the check after the loop shows.
    for (uint8_t drive : {1, 2, 4, 26}) {
        EXPECT_FALSE(setCurrentDrive(drive));
        EXPECT_EQ(lastError(), ERR_INVALID_DRIVE);
    }
    EXPECT_EQ(currentDrive(), DRIVE_C);

    fs::create_directories(root_ / "Music Files" / "drums");
    std::string start;
    ASSERT_TRUE(currentDirectory(start));
    ASSERT_TRUE(start.starts_with("C:\\"));
    EXPECT_EQ(start.find('/'), std::string::npos);

    struct Step {
        const char* to;
        const char* expectedTail;  // relative to start; nullptr: the change fails
    };
    // The steps build on each other. The two failing ones leave the directory at MUSICF~1\DRUMS,
    // which is why "..\.." then leads exactly back to the start.
    const Step steps[] = {
        {"MUSICF~1", "\\MUSICF~1"},
        {"drums", "\\MUSICF~1\\DRUMS"},
        {"..", "\\MUSICF~1"},
        {"..\\MUSICF~1\\.\\DRUMS\\", "\\MUSICF~1\\DRUMS"},
        {"missing", nullptr},
        {"D:\\", nullptr},
        {"..\\..", ""},
    };
    for (const Step& step : steps) {
        std::string before, after;
        ASSERT_TRUE(currentDirectory(before));
        EXPECT_EQ(changeDirectory(step.to), step.expectedTail != nullptr) << step.to;
        ASSERT_TRUE(currentDirectory(after));
        EXPECT_EQ(after, step.expectedTail ? start + step.expectedTail : before) << step.to;
    }

    hostFile("plain.txt");
    // A plain file in the place of a directory gives the same error as a path that does not exist.
    EXPECT_FALSE(changeDirectory("PLAIN.TXT"));
    EXPECT_EQ(lastError(), ERR_PATH_NOT_FOUND);

    // ".." never leads above C:\.
    std::string up = "C:";
    for (int i = 0; i < 64; ++i) up += "\\..";
    ASSERT_TRUE(changeDirectory(up.c_str()));
    std::string top;
    ASSERT_TRUE(currentDirectory(top));
    EXPECT_EQ(top, "C:\\");
    EXPECT_EQ(fs::current_path(), fs::path("/"));
    EXPECT_TRUE(changeDirectory(".."));
    ASSERT_TRUE(currentDirectory(top));
    EXPECT_EQ(top, "C:\\");

    // The start directory, as stored, leads back to the same host directory.
    ASSERT_TRUE(changeDirectory(start.c_str()));
    EXPECT_EQ(fs::current_path(), fs::canonical(root_));
}

TEST_F(DosTest, LongPathsAreNotTruncated) {
    fs::path deep = root_;
    // Each level adds nine characters, the backslash and eight letters, so 40 levels alone make
    // 360. The name fits DOS as it is and gets no alias, which lets the loop below count it.
    for (int i = 0; i < 40; ++i) deep /= "DIRECTRY";
    fs::create_directories(deep);
    // Only the host's directory is changed here, and currentDirectory() still reports the new
    // place, so the DOS path is derived from the host's.
    fs::current_path(deep);
    std::string path;
    ASSERT_TRUE(currentDirectory(path));
    EXPECT_GT(path.size(), 360u);
    size_t depth = 0;
    for (size_t at = path.find("\\DIRECTRY"); at != std::string::npos;
         at = path.find("\\DIRECTRY", at + 1))
        ++depth;
    EXPECT_EQ(depth, 40u);

    ASSERT_TRUE(changeDirectory("C:\\"));
    // Going back from the root with the reported path shows that no part of it was lost.
    ASSERT_TRUE(changeDirectory(path.c_str()));
    EXPECT_EQ(fs::current_path(), fs::canonical(deep));
}

TEST_F(DosTest, HandlesReadWriteSeekAndClose) {
    const int handle = create("DATA.BIN");
    // Handles 0 to 4 are the standard ones in DOS, so files start at 5.
    ASSERT_GE(handle, 5);
    EXPECT_TRUE(fs::exists(root_ / "DATA.BIN"));
    EXPECT_EQ(write(handle, "0123456789", 10), 10);
    EXPECT_EQ(write(handle, "", 0), 0);
    EXPECT_EQ(seek(handle, 0, Origin::End), 10);
    // Writing "ab" at 2 turns the content into "01ab456789" and leaves the position at 4, and
    // three back is 1. The read asks for 16 bytes and gets the nine that are left. The buffer
    // began as zeros, so the text in it is terminated.
    EXPECT_EQ(seek(handle, 2, Origin::Begin), 2);
    EXPECT_EQ(write(handle, "ab", 2), 2);
    EXPECT_EQ(seek(handle, -3, Origin::Current), 1);
    char buffer[16] = {};
    EXPECT_EQ(read(handle, buffer, sizeof buffer), 9);
    EXPECT_STREQ(buffer, "1ab456789");
    // The end of the file is a count of 0 and not an error.
    EXPECT_EQ(read(handle, buffer, sizeof buffer), 0);
    // A position before the start of the file is refused with an error of its own.
    EXPECT_EQ(seek(handle, -1, Origin::Begin), -1);
    EXPECT_EQ(lastError(), ERR_SEEK);
    EXPECT_TRUE(commit(handle));
    EXPECT_TRUE(close(handle));
    EXPECT_FALSE(close(handle));
    EXPECT_EQ(lastError(), ERR_INVALID_HANDLE);
    // The values cover a failed open passed on unchecked, both ends of the standard handles and a
    // number far beyond the open files.
    for (int bad : {-1, 0, 4, 5000}) {
        EXPECT_EQ(read(bad, buffer, 1), -1);
        EXPECT_EQ(lastError(), ERR_INVALID_HANDLE);
    }

    const int reader = open("data.bin", OpenMode::Read);
    ASSERT_GE(reader, 5);
    // The mode given at opening binds the handle: a reader may not write, and further down a
    // writer may not read.
    EXPECT_EQ(write(reader, "x", 1), -1);
    EXPECT_EQ(lastError(), ERR_ACCESS_DENIED);
    EXPECT_TRUE(close(reader));
    const int writer = open("DATA.BIN", OpenMode::Write);
    ASSERT_GE(writer, 5);
    EXPECT_EQ(read(writer, buffer, 1), -1);
    EXPECT_EQ(lastError(), ERR_ACCESS_DENIED);
    EXPECT_TRUE(close(writer));

    // create() empties an existing file.
    const int again = create("DATA.BIN");
    ASSERT_GE(again, 5);
    EXPECT_TRUE(close(again));
    EXPECT_EQ(fs::file_size(root_ / "DATA.BIN"), 0u);

    EXPECT_EQ(open("NONE.BIN", OpenMode::Read), -1);
    EXPECT_EQ(lastError(), ERR_FILE_NOT_FOUND);
    // The error tells a missing file from a missing directory on the way to it.
    EXPECT_EQ(open("NODIR\\NONE.BIN", OpenMode::Read), -1);
    EXPECT_EQ(lastError(), ERR_PATH_NOT_FOUND);
    // The second path uses a file as a directory, which counts as a path that is not found.
    for (const char* noDirectory : {"NODIR\\NEW.BIN", "DATA.BIN\\NEW.BIN"}) {
        EXPECT_EQ(create(noDirectory), -1) << noDirectory;
        EXPECT_EQ(lastError(), ERR_PATH_NOT_FOUND) << noDirectory;
    }
    fs::create_directory(root_ / "sub");
    // A directory exists but cannot be opened or created as a file, so access is denied and not
    // "not found".
    EXPECT_EQ(open("SUB", OpenMode::Read), -1);
    EXPECT_EQ(lastError(), ERR_ACCESS_DENIED);
    EXPECT_EQ(create("SUB"), -1);
    EXPECT_EQ(lastError(), ERR_ACCESS_DENIED);
}

TEST_F(DosTest, HandlesRunOutAndComeBack) {
    hostFile("ONE.BIN");
    std::vector<int> handles;
    // The same file is opened again and again, and each open takes a handle of its own until the
    // table is full.
    for (int h; (h = open("ONE.BIN", OpenMode::Read)) >= 0;) handles.push_back(h);
    EXPECT_EQ(lastError(), ERR_TOO_MANY_OPEN_FILES);
    // A DOS program has 20 handles by default, and 15 are left after the five standard ones.
    EXPECT_GE(handles.size(), 15u);
    ASSERT_TRUE(close(handles.back()));
    const int reused = open("ONE.BIN", OpenMode::Read);
    // With the table full, the handle just closed is the only one free, so the next open must get
    // it.
    EXPECT_EQ(reused, handles.back());
    handles.back() = reused;
    for (int h : handles) EXPECT_TRUE(close(h));
}

TEST_F(DosTest, DeleteAndRenameReplacingTheTarget) {
    hostFile("OLD.TNB", "old");
    hostFile("NEW.TMP", "new");
    hostFile("My Long Name.tnb", "long");
    // The target exists and is replaced, so a program can write a new file beside the old one and
    // then put it in its place.
    ASSERT_TRUE(rename("NEW.TMP", "OLD.TNB"));
    EXPECT_EQ(hostContent("OLD.TNB"), "new");
    EXPECT_FALSE(fs::exists(root_ / "NEW.TMP"));

    // Through an alias the real host file is the one replaced.
    ASSERT_TRUE(rename("OLD.TNB", "MYLONG~1.TNB"));
    EXPECT_EQ(hostContent("My Long Name.tnb"), "new");

    EXPECT_FALSE(rename("GONE.TNB", "X.TNB"));
    EXPECT_EQ(lastError(), ERR_FILE_NOT_FOUND);
    // The source exists here, so the error can only come from the new name.
    EXPECT_FALSE(rename("MYLONG~1.TNB", "BAD NAME.TNB"));
    EXPECT_EQ(lastError(), ERR_INVALID_NAME);
    fs::create_directory(root_ / "DIR");
    hostFile("A.TNB");
    EXPECT_FALSE(rename("A.TNB", "DIR"));
    EXPECT_EQ(lastError(), ERR_ACCESS_DENIED);

    ASSERT_TRUE(remove("mylong~1.tnb"));
    EXPECT_FALSE(fs::exists(root_ / "My Long Name.tnb"));
    EXPECT_FALSE(remove("MYLONG~1.TNB"));
    EXPECT_EQ(lastError(), ERR_FILE_NOT_FOUND);
    fs::create_directory_symlink(root_ / "DIR", root_ / "linkdir");
    // A link to a directory counts as a directory and may not be removed as a file. A link that
    // leads nowhere can be, and then the link itself goes.
    for (const char* directory : {"DIR", "LINKDIR"}) {
        EXPECT_FALSE(remove(directory)) << directory;
        EXPECT_EQ(lastError(), ERR_ACCESS_DENIED) << directory;
    }
    EXPECT_TRUE(fs::exists(root_ / "DIR"));
    EXPECT_TRUE(fs::is_symlink(root_ / "linkdir"));
    fs::create_symlink(root_ / "nothing", root_ / "dangling");
    EXPECT_TRUE(remove("DANGLING"));
    EXPECT_FALSE(fs::is_symlink(root_ / "dangling"));
}

// A rename that followed a link to a device once put a regular file in the device's place.
TEST_F(DosTest, RenameNeverReplacesWhatIsNoFile) {
    fs::create_directory(root_ / "store");
    ASSERT_EQ(mkfifo((root_ / "store/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((root_ / "PIPE.TNB").c_str(), 0600), 0);
    fs::create_symlink(root_ / "store/pipe", root_ / "LINK.TNB");
    // The FIFO is reached once by its own name and once through a link. In both cases the source
    // must stay, so a refused rename loses no data.
    for (const char* target : {"PIPE.TNB", "LINK.TNB"}) {
        SCOPED_TRACE(target);
        hostFile("NEW.TMP", "new");
        EXPECT_FALSE(rename("NEW.TMP", target));
        EXPECT_EQ(lastError(), ERR_ACCESS_DENIED);
        EXPECT_EQ(hostContent("NEW.TMP"), "new");
    }
    EXPECT_TRUE(fs::is_fifo(root_ / "PIPE.TNB"));
    EXPECT_TRUE(fs::is_symlink(root_ / "LINK.TNB"));
    EXPECT_TRUE(fs::is_fifo(root_ / "store/pipe"));
}

// The current directory deleted under the program: ".." still leads out, to the nearest
// directory that is left.
TEST_F(DosTest, UpFromADeletedDirectoryGoesToTheNearestOneLeft) {
    fs::create_directories(root_ / "a/b/c");
    // The host reports its current directory with links resolved, so the expected path has to be
    // resolved in the same way.
    const fs::path top = fs::canonical(root_);
    ASSERT_TRUE(changeDirectory("A\\B\\C"));
    // Both C and its parent B are gone, so a single ".." has to pass over B and end in A.
    fs::remove_all(root_ / "a/b");
    ASSERT_TRUE(changeDirectory(".."));
    EXPECT_EQ(fs::current_path(), top / "a");
    std::string now;
    ASSERT_TRUE(currentDirectory(now));
    EXPECT_EQ(now.substr(now.rfind('\\') + 1), "A") << now;
    // A subdirectory that is gone is still refused.
    fs::remove_all(root_ / "a");
    // Only a plain ".." may leave a deleted directory. A path that names a directory which is gone
    // fails, even when it begins with "..".
    EXPECT_FALSE(changeDirectory("B"));
    EXPECT_FALSE(changeDirectory("..\\A"));
    ASSERT_TRUE(changeDirectory(".."));
    EXPECT_EQ(fs::current_path(), top);
}

TEST_F(DosTest, ReadOnlyComesFromThePermissions) {
    hostFile("LOCKED.TNB", "keep");
    hostFile("OPEN.TNB", "free");
    fs::create_directory(root_ / "FOLDER");
    // No write bit is set for anybody. A root user could still write to this file on the host, so
    // the attribute and the refusals below have to come from the permission bits.
    fs::permissions(root_ / "LOCKED.TNB", fs::perms::owner_read | fs::perms::group_read);

    struct Case {
        const char* name;
        uint8_t attributes;
    };
    for (const Case& c : {Case{"LOCKED.TNB", ATTR_READ_ONLY}, Case{"OPEN.TNB", 0},
                          Case{"FOLDER", ATTR_DIRECTORY}}) {
        // Starting with all bits set shows that the call replaces the whole value and does not
        // just add bits.
        uint8_t attributes = 0xFF;
        EXPECT_TRUE(getAttributes(c.name, attributes)) << c.name;
        EXPECT_EQ(attributes, c.attributes) << c.name;
    }
    // The root may or may not be writable for whoever runs the tests.
    uint8_t rootAttributes = 0;
    EXPECT_TRUE(getAttributes("C:\\", rootAttributes));
    EXPECT_EQ(rootAttributes & ~ATTR_READ_ONLY, ATTR_DIRECTORY);
    uint8_t attributes;
    EXPECT_FALSE(getAttributes("MISSING.TNB", attributes));
    EXPECT_EQ(lastError(), ERR_FILE_NOT_FOUND);
    // Read-only files are found with an empty mask, unlike hidden ones and directories.
    EXPECT_EQ(search("LOCKED.TNB", 0),
              (std::vector<std::pair<std::string, uint8_t>>{{"LOCKED.TNB", ATTR_READ_ONLY}}));

    // Nothing may change a read-only file, whoever runs the program.
    for (OpenMode mode : {OpenMode::Write, OpenMode::ReadWrite}) {
        EXPECT_EQ(open("LOCKED.TNB", mode), -1);
        EXPECT_EQ(lastError(), ERR_ACCESS_DENIED);
    }
    EXPECT_EQ(create("LOCKED.TNB"), -1);
    EXPECT_FALSE(remove("LOCKED.TNB"));
    EXPECT_EQ(lastError(), ERR_ACCESS_DENIED);
    // The source is writable, so it is the read-only target that stops the rename.
    EXPECT_FALSE(rename("OPEN.TNB", "LOCKED.TNB"));
    EXPECT_EQ(lastError(), ERR_ACCESS_DENIED);
    EXPECT_EQ(hostContent("LOCKED.TNB"), "keep");
    EXPECT_EQ(readAll("LOCKED.TNB"), "keep");
}

TEST_F(DosTest, SimulatedWriteFailures) {
    struct Case {
        bool hardError;
        int32_t secondWrite;  // result of the write that crosses the limit
        uint16_t error;
        bool commits;
    };
    // After ten bytes the simulated disk stops. The first write takes six and leaves room for four
    // of the second, "abcd". A full disk returns that short count, while a hard error returns -1
    // although the same four bytes have reached the file.
    for (const Case& c :
         {Case{false, 4, ERR_DISK_FULL, true}, Case{true, -1, ERR_WRITE_FAULT, false}}) {
        const int handle = create("SAVE.TNB");
        ASSERT_GE(handle, 5);
        dos_.host.failWritesAfter(10, c.hardError);
        uint64_t free = 0;
        ASSERT_TRUE(freeSpace(0, free));
        // The free space reported follows the simulated limit, so a program that asks first sees
        // the same ten bytes.
        EXPECT_EQ(free, 10u);
        EXPECT_EQ(write(handle, "123456", 6), 6);
        EXPECT_EQ(write(handle, "abcdef", 6), c.secondWrite);
        // A short write sets the error even though its result is not negative, so a caller has to
        // compare the count with what it asked for.
        EXPECT_EQ(lastError(), c.error);
        EXPECT_EQ(write(handle, "z", 1), c.hardError ? -1 : 0);
        // After a hard error commit fails too, and closing still succeeds, so commit is where a
        // program can learn that its data did not reach the disk.
        EXPECT_EQ(commit(handle), c.commits);
        EXPECT_TRUE(close(handle));
        EXPECT_EQ(hostContent("SAVE.TNB"), "123456abcd");
        dos_.host.writeNormally();
    }
    // The same name is used once more to show that no failure is left behind after
    // writeNormally().
    const int handle = create("SAVE.TNB");
    EXPECT_EQ(write(handle, "all of it", 9), 9);
    EXPECT_TRUE(commit(handle));
    EXPECT_TRUE(close(handle));
    EXPECT_EQ(hostContent("SAVE.TNB"), "all of it");
}

TEST_F(DosTest, BlockingHostCallsLetGoOfTheProcessor) {
    Machine machine;
    // Makes the test thread the one that holds the machine's processor, as the last check of this
    // test confirms. Without it the count of calls that hold the processor would be zero for no
    // good reason.
    ProgramThread program(machine);
    int blockingCalls = 0;
    int blockingCallsHoldingTheProcessor = 0;
    // The host runs this inside its blocking calls, so it sees whether the processor was given up
    // at that moment.
    dos_.host.probe = [&] {
        ++blockingCalls;
        if (machine.holdsProcessor()) ++blockingCallsHoldingTheProcessor;
    };
    const int handle = create("DISK.BIN");
    ASSERT_GE(handle, 5);
    EXPECT_EQ(write(handle, "sound", 5), 5);
    EXPECT_TRUE(commit(handle));
    EXPECT_EQ(seek(handle, 0, Origin::Begin), 0);
    char buffer[8];
    EXPECT_EQ(read(handle, buffer, sizeof buffer), 5);
    EXPECT_TRUE(close(handle));
    // Guards the next check, which would pass without meaning if the probe had not run.
    EXPECT_GE(blockingCalls, 3);
    EXPECT_EQ(blockingCallsHoldingTheProcessor, 0);
    // The processor is taken back once the calls are over.
    EXPECT_TRUE(machine.holdsProcessor());
}

TEST_F(DosTest, FreeSpaceOnlyOnC) {
    uint64_t bytes = 0;
    // Drive 0 stands for the current drive and 3 for C, which are the same here.
    for (uint8_t drive : {0, 3}) {
        EXPECT_TRUE(freeSpace(drive, bytes));
        EXPECT_GT(bytes, 0u);
    }
    for (uint8_t drive : {1, 2, 4, 27}) {
        EXPECT_FALSE(freeSpace(drive, bytes));
        EXPECT_EQ(lastError(), ERR_INVALID_DRIVE);
    }
}

TEST_F(DosTest, EnvironmentComesFromTheHost) {
    // The test host answers from this map alone, so PATH is not found although the process will
    // normally have one.
    dos_.host.environmentValues["BLASTER"] = "A220 I5 D1 T4";
    EXPECT_STREQ(getEnvironment("BLASTER"), "A220 I5 D1 T4");
    EXPECT_EQ(getEnvironment("PATH"), nullptr);

    // The real host's is the process environment.
    Dos real;
    // Replaces the fixture's state until the end of the test, so the calls below reach the process
    // environment.
    CurrentDos useReal(real);
    ASSERT_EQ(setenv("TB_DOS_TEST_BLASTER", "A220 I5 D1 T4", 1), 0);
    EXPECT_STREQ(getEnvironment("TB_DOS_TEST_BLASTER"), "A220 I5 D1 T4");
    ASSERT_EQ(unsetenv("TB_DOS_TEST_BLASTER"), 0);
    EXPECT_EQ(getEnvironment("TB_DOS_TEST_BLASTER"), nullptr);
    EXPECT_EQ(getEnvironment(nullptr), nullptr);
}

TEST_F(DosTest, ProgramDirectoryIsADosPathThatLeadsThere) {
    fs::create_directory(root_ / "Long Folder");
    // Only the folder exists. The program file is not created, so the directory has to follow from
    // the path alone.
    dos_.host.program = (root_ / "Long Folder" / "tonebird").string();
    std::string directory;
    ASSERT_TRUE(programDirectory(directory));
    // The last nine characters are the backslash and the eight of the alias. What stands before
    // them depends on where the temporary folder is.
    EXPECT_EQ(directory.substr(directory.size() - 9), "\\LONGFO~1");
    ASSERT_TRUE(changeDirectory(directory.c_str()));
    EXPECT_EQ(fs::current_path(), root_ / "Long Folder");

    // Neither value contains a folder, so there is no directory to report and the call fails.
    for (const char* unknown : {"", "tonebird"}) {
        dos_.host.program = unknown;
        EXPECT_FALSE(programDirectory(directory)) << unknown;
        EXPECT_EQ(lastError(), ERR_PATH_NOT_FOUND);
    }
}

// Each Dos has its own file table and last error.
TEST_F(DosTest, EachDosHasItsOwnFilesAndError) {
    hostFile("A.TXT", "a");
    const int handle = open("A.TXT", OpenMode::Read);
    ASSERT_GE(handle, 5);
    {
        // The new state starts without open files, so the handle from outside is unknown in it.
        // Its first open then gives the same number, since both tables count from the same start.
        Dos other;
        CurrentDos useOther(other);
        EXPECT_EQ(lastError(), ERR_NONE);
        char byte;
        EXPECT_EQ(read(handle, &byte, 1), -1);
        EXPECT_EQ(lastError(), ERR_INVALID_HANDLE);
        EXPECT_EQ(open("A.TXT", OpenMode::Read), handle);
    }
    // The first state is current again at the end of the block, and the error raised in the other
    // one has not reached it.
    EXPECT_EQ(lastError(), ERR_NONE);
    EXPECT_TRUE(close(handle));
}

}  // namespace
}  // namespace tb::dos

namespace tb::dos {
namespace {

// An alias once shown stays with its file: renumbering when a neighbour comes or goes would
// turn a remembered path (the start directory) into a path to another place.
TEST_F(DosTest, AliasesStayWithTheirFilesWhileNeighboursComeAndGo) {
    hostFile("Drum Loop B.wav", "b");
    hostFile("Drum Loop C.wav", "c");
    // This listing hands out the numbers, B before C. It has to come before the changes below,
    // because an alias holds from the time it was shown.
    EXPECT_EQ(names("*.WAV", 0), (std::vector<std::string>{"DRUMLO~1.WAV", "DRUMLO~2.WAV"}));
    hostFile("Drum Loop A.wav", "a");
    // The file is removed on the host directly, so the DOS side has to notice it at the next
    // listing.
    fs::remove(root_ / "Drum Loop B.wav");
    // C keeps ~2 although ~1 is free again, and A gets the new number ~3. A path to ~1 that was
    // remembered therefore fails and does not open another file.
    EXPECT_EQ(names("*.WAV", 0), (std::vector<std::string>{"DRUMLO~2.WAV", "DRUMLO~3.WAV"}));
    EXPECT_EQ(readAll("DRUMLO~2.WAV"), "c");
    EXPECT_EQ(readAll("DRUMLO~3.WAV"), "a");
}

}  // namespace
}  // namespace tb::dos
