/*
 * Drives the store against real files: what a load accepts, what happens to a damaged or unusable
 * file, how a save replaces the file and when timed writes run. A shared fixture makes a fresh
 * folder, collects log lines and undoes what a case did to the process or disk. Files are built
 * with a matching checksum, so one fault can be tried at a time, or are saved and then reopened by
 * a second store that must stay quiet. Threading runs against a backend whose writes the test
 * holds back, and the last case kills saving child processes and inspects the file.
 */
#include "engine/platform/settings_store.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/platform/file_io.h"
#include "engine/platform/settings_store_backend.h"
#include "support/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::SettingsStore;
using engine::StoreLogLevel;
using namespace std::string_literals;

struct LogLine {
    StoreLogLevel level;
    std::string text;
};

// Binary mode keeps carriage returns and zero bytes as they are. A file that cannot be opened
// gives an empty string, so callers that must tell missing from empty check for existence as well.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The stream closes when the function returns, so the bytes are in the file before a store opens
// it.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Builds a file with a correct trailer, so a case can target one rule without tripping the
// checksum first.
std::string Sealed(const std::vector<std::string>& lines,
                   const std::string& header = "ironcover-store 1",
                   std::optional<std::size_t> count = std::nullopt) {
    // The header and key lines are hashed with their newlines; the end line is not part of the
    // sum. A wrong header passed in is therefore still covered by a matching checksum, and the
    // store has to reject it for the header itself.
    std::string text = header + "\n";
    for (const std::string& line : lines) text += line + "\n";
    // This is 32-bit FNV-1a: xor the byte in, then multiply. The unsigned type makes the product
    // wrap, which the algorithm relies on, and the unsigned char loop variable keeps bytes above
    // 0x7f from being sign-extended.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    // Eight hex digits and the closing zero byte. The padding matters: the empty store's checksum,
    // 033fc8a9, starts with a zero that the file keeps.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
    // The count is the number of lines unless a case passes its own. One line with a count of 2
    // gives a trailer that disagrees with the content while the checksum still matches.
    return text + "end " + std::to_string(count.value_or(lines.size())) + " " + hex + "\n";
}

// "settings.txt.damaged-<yyyymmddThhmmssZ>", optionally followed by "-<n>".
bool IsDamagedCopyName(std::string_view name) {
    constexpr std::string_view prefix = "settings.txt.damaged-";
    constexpr std::string_view stamp = "########T######Z";  // '#' stands for a digit
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    // Checked before the loop, which indexes the name up to the length of the stamp.
    if (name.size() < stamp.size()) return false;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        if (stamp[i] == '#' ? !digit(name[i]) : name[i] != stamp[i]) return false;
    }
    name.remove_prefix(stamp.size());
    // What is left after the stamp is either nothing or a dash with at least one digit. So "-2"
    // passes, while "-" alone and "-x" do not.
    return name.empty() ||
           (name.size() > 1 && name[0] == '-' && std::all_of(name.begin() + 1, name.end(), digit));
}

// Everything lstat and readlink can see about a tree, so a test can tell that nothing on disk
// changed: no rename, no new or removed entry, no write, no other mode.
std::string Snapshot(const fs::path& path, const std::string& name = ".", bool folderTimes = true) {
    // lstat describes a link itself instead of its target, so replacing a link with a regular file
    // shows up. Access times are left out on purpose of comparison: reading the bytes below may
    // change them.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return name + " unseen (" + std::strerror(errno) + ")\n";
    std::ostringstream out;
    out << name << " mode " << std::oct << st.st_mode << std::dec << " inode " << st.st_ino
        << " device " << st.st_rdev;
    // A folder's own size follows its entries, which the listing below already shows.
    if (!S_ISDIR(st.st_mode)) out << " size " << st.st_size;
    // Adding and removing an entry alters the folder's own times even when the listing ends up the
    // same. Callers that tolerate this pass false; times of files and links are printed either
    // way.
    if (folderTimes || !S_ISDIR(st.st_mode)) {
        out << " changed " << st.st_ctim.tv_sec << "." << st.st_ctim.tv_nsec << " modified "
            << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
    }
    out << "\n";
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        // The link's target is recorded as text and not followed, so a loop or a dangling link
        // cannot stop the walk.
        out << "  -> " << fs::read_symlink(path, ec).string() << "\n";
    } else if (S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0) {
        // Contents are read from regular files alone. Opening a FIFO here could block, and an
        // unreadable file still has its mode, size and times in the line above.
        out << "  bytes " << ::testing::PrintToString(ReadBytes(path)) << "\n";
    } else if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(path.c_str())) {
            // The "." and ".." entries must be dropped, or the recursion would never end. A folder
            // that cannot be opened adds just its own line, and one that can be listed but not
            // searched gives "unseen" entries.
            while (const dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            ::closedir(d);
        }
        // readdir promises no order, and two snapshots are compared as plain text.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            out << Snapshot(path / n, name + "/" + n, folderTimes);
        }
    }
    return out.str();
}

// Gives back search and write permission a case took away, so the tree can be removed.
void MakeRemovable(const fs::path& path) {
    struct stat st;
    // The lstat check keeps the walk inside the tree: a symbolic link to a folder is not a folder
    // here, so its target keeps its mode. The chmod must come before the listing, which needs the
    // permission it restores.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    ::chmod(path.c_str(), 0700);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path, ec)) MakeRemovable(entry.path());
}

// File permission checks go by the effective user, so that is the id to ask for.
bool IsRoot() {
    return ::geteuid() == 0;
}

constexpr const char* kRootSkip = "running as root, where permission bits stop no read or write";

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, hence the writable string. The unique
        // name keeps test processes that run at the same time out of each other's files.
        std::string pattern = (fs::path(::testing::TempDir()) / "settings_store_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "settings.txt";
    }
    void TearDown() override {
        // The order matters: the undo may need the case's files, and the folders need their
        // permissions back before remove_all can empty them. The error code keeps a failed cleanup
        // from throwing.
        if (undo_) undo_();
        MakeRemovable(dir_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The callback keeps a pointer to the fixture, so a store using it must be gone before the
    // fixture is. It takes no lock, which is fine as long as the store logs on the test's thread;
    // a case further down checks that for failed background writes.
    SettingsStore::LogFn Logger() {
        return [this](StoreLogLevel level, const std::string& text) {
            log_.push_back({level, text});
        };
    }

    // Looks in the top folder only. A copy that lands beside the target of a symbolic link
    // elsewhere has to be searched for separately.
    std::vector<fs::path> DamagedCopies() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename().string().starts_with("settings.txt.damaged-")) {
                found.push_back(entry.path());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Reopens the file and expects it to load cleanly with exactly `expected`.
    void ExpectFileHolds(const SettingsStore::Values& expected) {
        // A log of its own keeps the reopening apart from log_, whose size the cases count. The
        // second store changes nothing, so its destructor has nothing to save.
        std::vector<LogLine> reopenLog;
        SettingsStore reopened(file_, [&](StoreLogLevel level, const std::string& text) {
            reopenLog.push_back({level, text});
        });
        EXPECT_TRUE(reopenLog.empty()) << reopenLog.front().text;
        EXPECT_EQ(reopened.All(), expected);
    }

    fs::path dir_;
    fs::path file_;
    std::vector<LogLine> log_;
    // Undoes what a case did to the process or the disk, also when an assertion cut it short.
    std::function<void()> undo_;
};

TEST_F(SettingsStoreTest, MissingFileIsAQuietFreshStoreUntilTheFirstFlush) {
    // Two folder levels are missing. Opening must accept that quietly, and the first Flush has to
    // create both before it can write the file.
    file_ = dir_ / "not" / "yet" / "settings.txt";
    {
        SettingsStore store(file_, Logger());
        EXPECT_TRUE(store.All().empty());
        EXPECT_FALSE(store.Dirty());
        EXPECT_EQ(store.GetInt("COINS", 42), 42);
        EXPECT_FALSE(store.HasKey("COINS"));
    }
    EXPECT_FALSE(fs::exists(dir_ / "not")) << "a clean store must not touch the disk";
    EXPECT_TRUE(log_.empty());

    {
        SettingsStore store(file_, Logger());
        store.SetInt("COINS", 3);
        EXPECT_TRUE(store.Flush());
        EXPECT_FALSE(store.Dirty());
    }
    EXPECT_TRUE(log_.empty());
    ExpectFileHolds({{"COINS", 3}});
}

TEST_F(SettingsStoreTest, ValuesSurviveReopenIncludingExtremesAndDeletes) {
    {
        SettingsStore store(file_, Logger());
        store.SetInt("MIN", INT_MIN);
        store.SetInt("MAX", INT_MAX);
        store.SetInt("ZERO", 0);
        store.SetInt("NEG", -1);
        // Punctuation and lower case are allowed in a key. In the file this one comes after the
        // upper-case keys, because the order goes by character code.
        store.SetInt("gun.smg~2!", 7);
        store.SetInt("COINS", 10);
        store.SetInt("COINS", 1500);
        store.SetInt("DOOMED", 9);
        store.DeleteKey("DOOMED");
        EXPECT_EQ(store.GetInt("MIN"), INT_MIN);
        EXPECT_FALSE(store.HasKey("DOOMED"));
        // Destruction alone must persist it.
    }
    const SettingsStore::Values expected = {{"COINS", 1500}, {"MAX", INT_MAX}, {"MIN", INT_MIN},
                                            {"NEG", -1},     {"ZERO", 0},      {"gun.smg~2!", 7}};
    ExpectFileHolds(expected);
    EXPECT_TRUE(log_.empty());

    SettingsStore store(file_, Logger());
    store.DeleteKey("ABSENT");
    // ABSENT was not in the file, so the values are the same as before. NEG was, and removing it
    // does need a write.
    EXPECT_FALSE(store.Dirty()) << "deleting nothing must not schedule a write";
    store.DeleteKey("NEG");
    EXPECT_TRUE(store.Dirty());
    ASSERT_TRUE(store.Flush());
    SettingsStore::Values withoutNeg = expected;
    withoutNeg.erase("NEG");
    ExpectFileHolds(withoutNeg);
}

TEST_F(SettingsStoreTest, WritesTheDocumentedTextLayout) {
    SettingsStore store(file_, Logger());
    store.SetInt("SOUND", 1);
    store.SetInt("COINS", -7);
    ASSERT_TRUE(store.Flush());
    // SOUND was set first but COINS comes first in the file, since keys are written in sorted
    // order. The checksum is spelled out, so this case does not lean on Sealed computing it the
    // same way.
    EXPECT_EQ(ReadBytes(file_), "ironcover-store 1\nCOINS=-7\nSOUND=1\nend 2 422c9eb7\n");

    store.DeleteKey("COINS");
    store.DeleteKey("SOUND");
    ASSERT_TRUE(store.Flush());
    // Without keys the file still gets its header and trailer with a count of 0. An empty store is
    // thus a valid file, unlike a file of zero bytes, which counts as damaged.
    EXPECT_EQ(ReadBytes(file_), "ironcover-store 1\nend 0 033fc8a9\n");
    ExpectFileHolds({});
}

TEST_F(SettingsStoreTest, HandWrittenFileAtTheInt32BoundsLoads) {
    // Both ends of the int range must load, and leading zeros are accepted, so 007 gives 7. The
    // key named end is no trailer: its line goes on with an equals sign where the trailer has a
    // space.
    WriteBytes(file_, Sealed({"A=-2147483648", "B=2147483647", "C=007", "end=1"}));
    SettingsStore store(file_, Logger());
    EXPECT_TRUE(log_.empty()) << log_.front().text;
    EXPECT_EQ(store.All(),
              (SettingsStore::Values{{"A", INT_MIN}, {"B", INT_MAX}, {"C", 7}, {"end", 1}}));
    EXPECT_TRUE(DamagedCopies().empty());
}

struct DamagedCase {
    const char* name;
    // A std::string and not a C string, because some contents hold zero bytes.
    std::string bytes;
};

// GoogleTest finds this through the argument's namespace and prints the case's name instead of a
// dump of the object's bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsStoreDamagedTest : public SettingsStoreTest,
                                 public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(SettingsStoreDamagedTest, IsReportedMovedAsideIntactAndReplaced) {
    // Copied so that the moved file can be compared byte for byte with what was written.
    const std::string original = GetParam().bytes;
    WriteBytes(file_, original);
    {
        SettingsStore store(file_, Logger());
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_EQ(log_[0].level, StoreLogLevel::Error);
        EXPECT_NE(log_[0].text.find(file_.string()), std::string::npos) << log_[0].text;
        EXPECT_TRUE(store.All().empty());
        EXPECT_EQ(store.GetInt("COINS"), 0);
        // Falling back to defaults is not a change. If it made the store dirty, a session that
        // sets nothing would still write a new file.
        EXPECT_FALSE(store.Dirty());

        const std::vector<fs::path> copies = DamagedCopies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(IsDamagedCopyName(copies[0].filename().string())) << copies[0];
        EXPECT_EQ(ReadBytes(copies[0]), original);
        // The damaged file was renamed, not copied, so its old name is free for the next save.
        EXPECT_FALSE(fs::exists(file_));

        store.SetInt("COINS", 5);
        EXPECT_TRUE(store.Flush());
    }
    ExpectFileHolds({{"COINS", 5}});
    // Still the one line from opening: the save after it had nothing to report.
    EXPECT_EQ(log_.size(), 1u);
}

// The header and its newline take 18 characters, so COINS=1500 starts at offset 18 and its first
// digit stands at offset 24. The damaged variants below cut and edit by these offsets.
const std::string kGood = Sealed({"COINS=1500", "LEVEL=7"});

// Each content breaks one rule. Cutting kGood to 25 characters ends it after "COINS=1", which
// looks like a whole entry but for the newline. Dropping the last 5 takes the newline and four
// checksum digits. BadChecksum swaps the digit at offset 24, so 1500 becomes 2500 under the old
// sum. The s after GarbageBytes keeps its zero bytes; as a plain literal it would end at the first
// one and be the same as Empty.
INSTANTIATE_TEST_SUITE_P(
    Variants, SettingsStoreDamagedTest,
    ::testing::Values(
        DamagedCase{"GarbageBytes", "\x00\xff\x13PK\x03\x04\n\x00junk"s}, DamagedCase{"Empty", ""},
        DamagedCase{"TruncatedInAKeyLine", kGood.substr(0, 25)},
        DamagedCase{"TruncatedInTheEndLine", kGood.substr(0, kGood.size() - 5)},
        DamagedCase{"TruncatedBeforeEndLine", "ironcover-store 1\nCOINS=1500\nLEVEL=7\n"},
        DamagedCase{"MissingFinalNewline", kGood.substr(0, kGood.size() - 1)},
        DamagedCase{"BadChecksum", Sealed({"COINS=1500"}).replace(24, 1, "2")},
        DamagedCase{"UppercaseChecksum", "ironcover-store 1\nend 0 033FC8A9\n"},
        DamagedCase{"JustAboveInt32", Sealed({"COINS=2147483648"})},
        DamagedCase{"JustBelowInt32", Sealed({"COINS=-2147483649"})},
        DamagedCase{"HugeValue", Sealed({"COINS=99999999999999999999"})},
        DamagedCase{"NotDecimal", Sealed({"COINS=12a"})},
        DamagedCase{"PlusSign", Sealed({"COINS=+5"})},
        DamagedCase{"EmptyValue", Sealed({"COINS="})},
        DamagedCase{"LoneMinus", Sealed({"COINS=-"})}, DamagedCase{"NoEquals", Sealed({"COINS"})},
        DamagedCase{"EmptyKey", Sealed({"=5"})},
        DamagedCase{"KeyWithSpace", Sealed({"MY COINS=5"})},
        DamagedCase{"RepeatedKey", Sealed({"A=1", "A=2"})},
        DamagedCase{"Unsorted", Sealed({"B=1", "A=2"})},
        DamagedCase{"BadHeader", Sealed({"COINS=1"}, "ironcover-store 2")},
        DamagedCase{"CrLfLines", "ironcover-store 1\r\nend 0 033fc8a9\r\n"},
        DamagedCase{"WrongCount", Sealed({"COINS=1"}, "ironcover-store 1", 2)},
        DamagedCase{"DataAfterEnd", kGood + "X=1\n"}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

TEST_F(SettingsStoreTest, RepeatedDamageKeepsEveryEarlierCopy) {
    // Usually all within one second, so the names must get distinct suffixes.
    for (int round = 0; round < 3; ++round) {
        // Each round's store moves the junk aside and then closes with nothing to save, so
        // settings.txt is absent again when the next round writes it.
        WriteBytes(file_, "junk " + std::to_string(round));
        SettingsStore store(file_, Logger());
    }
    const std::vector<fs::path> copies = DamagedCopies();
    ASSERT_EQ(copies.size(), 3u);
    std::vector<std::string> contents;
    for (const fs::path& copy : copies) contents.push_back(ReadBytes(copy));
    // Sorting by name need not give the order of the rounds, so the contents are sorted and
    // compared as a set: no copy may have replaced an earlier one.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"junk 0", "junk 1", "junk 2"}));
    EXPECT_EQ(log_.size(), 3u);
}

TEST_F(SettingsStoreTest, SymlinkToAGoodFileIsFollowedAndStaysALink) {
    const fs::path real = dir_ / "real" / "progress.txt";
    fs::create_directory(dir_ / "real");
    WriteBytes(real, kGood);
    // The link points into another folder. A save that simply renamed a new file over settings.txt
    // would replace the link and leave the player's real file with the old 1500.
    fs::create_symlink(real, file_);
    {
        SettingsStore store(file_, Logger());
        EXPECT_TRUE(log_.empty()) << log_.front().text;
        EXPECT_FALSE(store.OpenFailed());
        EXPECT_EQ(store.GetInt("COINS"), 1500);
        store.SetInt("COINS", 1600);
        ASSERT_TRUE(store.Flush());
    }
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(fs::read_symlink(file_), real);
    ExpectFileHolds({{"COINS", 1600}, {"LEVEL", 7}});
    // The temporary file of a save through a link may lie beside the target, so that folder is
    // searched as well.
    EXPECT_EQ(Snapshot(dir_ / "real").find(".tmp"), std::string::npos);
}

TEST_F(SettingsStoreTest, DamagedFileBehindASymlinkIsMovedAsideBesideItself) {
    fs::create_directory(dir_ / "real");
    const fs::path real = dir_ / "real" / "settings.txt";
    WriteBytes(real, "junk");
    fs::create_symlink(real, file_);
    {
        SettingsStore store(file_, Logger());
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_NE(log_[0].text.find("is damaged"), std::string::npos) << log_[0].text;
        EXPECT_FALSE(store.OpenFailed());
        // Moving the damaged target away leaves the link pointing at nothing. The save must create
        // the target again through the link, although a link that dangles already at opening is
        // refused.
        store.SetInt("COINS", 5);
        ASSERT_TRUE(store.Flush());
    }
    std::vector<fs::path> copies;
    // The copy belongs next to the real file, not next to the link, so DamagedCopies would not
    // find it.
    for (const auto& entry : fs::directory_iterator(dir_ / "real")) {
        if (entry.path() != real) copies.push_back(entry.path());
    }
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(IsDamagedCopyName(copies[0].filename().string())) << copies[0];
    EXPECT_EQ(ReadBytes(copies[0]), "junk");
    EXPECT_TRUE(fs::is_symlink(file_));
    ExpectFileHolds({{"COINS", 5}});
}

// Something at the store's path that is not a save file we may use.
struct RefusedCase {
    const char* name;
    // Builds it under `dir`, where the store expects `file`, and returns the path to open.
    std::function<fs::path(const fs::path& dir, const fs::path& file)> make;
    // A part of the text the log line must contain; the path is checked separately.
    std::string reason;
    // Marks cases that rest on mode bits. Root passes those checks anyway, so the file would open
    // and the case is skipped.
    bool needsPermissionBits = false;
    // What a file we may read but not write still lends to the session.
    SettingsStore::Values values = {};
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsStoreRefusedTest : public SettingsStoreTest,
                                 public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SettingsStoreRefusedTest, IsAnErrorThatChangesNothingOnDisk) {
    const RefusedCase& c = GetParam();
    if (c.needsPermissionBits && IsRoot()) GTEST_SKIP() << kRootSkip;
    const fs::path path = c.make(dir_, file_);
    // An empty path is how a maker says that the system would not let it build this kind of file.
    if (path.empty()) GTEST_SKIP() << "this kind of file cannot be made here";
    // Decided by comparing path text. Of the cases below, the character device is the one whose
    // path does not lie in the test's folder.
    const bool outside = !path.string().starts_with(dir_.string());
    // Outside our folder (a device) the path itself and its would-be siblings must stay as they
    // are.
    auto disk = [&] {
        std::string text = Snapshot(dir_);
        if (outside) {
            text += Snapshot(path, path.string());
            for (const char* suffix : {".tmp", ".damaged-"}) {
                for (const auto& e : fs::directory_iterator(path.parent_path())) {
                    // Looks for names that begin with the path plus a suffix the store uses for
                    // its own files. The rest of that folder belongs to the system and may change
                    // at any time, so it is not compared.
                    if (e.path().string().starts_with(path.string() + suffix)) {
                        text += "stray " + e.path().string() + "\n";
                    }
                }
            }
        }
        return text;
    };
    // Taken after the maker has run and before the store opens, so the comparison at the end
    // covers opening, saving and closing.
    const std::string before = disk();
    {
        SettingsStore store(path, Logger());
        ASSERT_EQ(log_.size(), 1u);
        const std::string& text = log_[0].text;
        EXPECT_EQ(log_[0].level, StoreLogLevel::Error);
        EXPECT_EQ(text, store.OpenError());
        EXPECT_NE(text.find(path.string()), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        // The message must not claim a move, since the file is still where it was.
        EXPECT_EQ(text.find("moved aside"), std::string::npos) << text;
        EXPECT_EQ(text.find("every name"), std::string::npos) << text;
        EXPECT_TRUE(store.OpenFailed());
        // Empty for nearly all kinds. A file that can be read but not written still supplies its
        // values, here COINS 1500 and LEVEL 7.
        EXPECT_EQ(store.All(), c.values);

        store.SetInt("COINS", 5);
        EXPECT_EQ(store.GetInt("COINS"), 5);
        // With no usable file the session lives in memory. Flush then has nothing to do and
        // reports success, so the game is not told again and again about a problem that was logged
        // at opening.
        EXPECT_TRUE(store.Flush());
        EXPECT_FALSE(store.SaveFailed());
        store.SetInt("COINS", 6);
        // Ten seconds is far past the flush interval, so this takes the timed path as well. It too
        // must settle the change without touching the disk.
        store.Tick(10.0);
        EXPECT_FALSE(store.Dirty());
        store.SetInt("COINS", 7);  // Left for the destructor.
    }
    EXPECT_EQ(log_.size(), 1u) << "one line for the open, none for the saves";
    // Compared after the scope has ended, so a write from the destructor would show here.
    EXPECT_EQ(disk(), before);
}

fs::path MakeSocket(const fs::path& file) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A socket address has a small fixed array for the path. The test is >= because the closing
    // zero byte needs room too; a long temporary folder therefore leads to a skip.
    if (file.string().size() >= sizeof address.sun_path) return {};
    std::strcpy(address.sun_path, file.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return {};
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);  // The socket's name stays on disk.
    return bound ? file : fs::path();
}

fs::path WithMode(const fs::path& file, const std::string& bytes, fs::perms mode) {
    // The bytes go in first, since a read-only mode would stop the write.
    WriteBytes(file, bytes);
    fs::permissions(file, mode);
    return file;
}

// The makers get the test's folder and the path the store expects. They differ in what stands at
// that path, and the reason names the kind, so a link to a directory reads differently from a
// directory.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SettingsStoreRefusedTest,
    ::testing::Values(RefusedCase{"Directory",
                                  [](const fs::path&, const fs::path& f) {
                                      fs::create_directory(f);
                                      // A file inside lets the snapshot show that the directory
                                      // was neither emptied nor replaced.
                                      WriteBytes(f / "inside", "kept");
                                      return f;
                                  },
                                  "it is a directory"},
                      RefusedCase{"Fifo",
                                  [](const fs::path&, const fs::path& f) {
                                      // A plain open of a FIFO for reading waits until someone
                                      // opens it for writing, and nobody does here. A store that
                                      // opened before checking the kind could hang.
                                      return ::mkfifo(f.c_str(), 0644) == 0 ? f : fs::path();
                                  },
                                  "it is a FIFO"},
                      RefusedCase{"Socket",
                                  [](const fs::path&, const fs::path& f) { return MakeSocket(f); },
                                  "it is a socket"},
                      RefusedCase{"CharacterDevice",
                                  [](const fs::path&, const fs::path&) {
                                      struct stat st;
                                      // The device is checked first, because a restricted
                                      // environment may lack it or have something else under that
                                      // name.
                                      const bool there =
                                          ::lstat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode);
                                      return there ? fs::path("/dev/null") : fs::path();
                                  },
                                  "it is a character device"},
                      RefusedCase{"SymlinkToADirectory",
                                  [](const fs::path& d, const fs::path& f) {
                                      fs::create_directory(d / "elsewhere");
                                      fs::create_symlink(d / "elsewhere", f);
                                      return f;
                                  },
                                  "it is a symbolic link to a directory"},
                      RefusedCase{"SymlinkToAFifo",
                                  [](const fs::path& d, const fs::path& f) {
                                      if (::mkfifo((d / "pipe").c_str(), 0644) != 0)
                                          return fs::path();
                                      fs::create_symlink(d / "pipe", f);
                                      return f;
                                  },
                                  "it is a symbolic link to a FIFO"},
                      RefusedCase{"SymlinkToNothing",
                                  [](const fs::path& d, const fs::path& f) {
                                      fs::create_symlink(d / "gone", f);
                                      return f;
                                  },
                                  "it is a symbolic link to nothing"},
                      RefusedCase{"SymlinkLoop",
                                  [](const fs::path&, const fs::path& f) {
                                      // The target is the link's own bare file name, which is
                                      // resolved in the link's folder. The link thus names itself,
                                      // and following it ends with ELOOP.
                                      fs::create_symlink(f.filename(), f);
                                      return f;
                                  },
                                  "cannot be followed (" + engine::ErrnoText(ELOOP) + ")"},
                      RefusedCase{"UnreadableFile",
                                  [](const fs::path&, const fs::path& f) {
                                      return WithMode(f, kGood, fs::perms::owner_write);
                                  },
                                  "it cannot be read (permission denied)", true},
                      RefusedCase{"UnwritableFile",
                                  [](const fs::path&, const fs::path& f) {
                                      // Read-only for the owner: the values load, but the store
                                      // must treat the file as unusable for saving. Renaming a new
                                      // file over it would work, as the folder is writable, and
                                      // would override the player's choice.
                                      return WithMode(f, kGood, fs::perms::owner_read);
                                  },
                                  "it cannot be written (permission denied)", true,
                                  SettingsStore::Values{{"COINS", 1500}, {"LEVEL", 7}}},
                      RefusedCase{"UnwritableDamagedFile",
                                  [](const fs::path&, const fs::path& f) {
                                      // Damaged and read-only at once. The write protection wins:
                                      // the message mentions both, but the file is not moved
                                      // aside.
                                      return WithMode(f, "junk", fs::perms::owner_read);
                                  },
                                  "it cannot be written (permission denied) and is damaged", true},
                      RefusedCase{"FolderWithoutSearchPermission",
                                  [](const fs::path& d, const fs::path&) {
                                      fs::create_directory(d / "locked");
                                      WriteBytes(d / "locked" / "settings.txt", kGood);
                                      // Done last, because it also locks out the maker. Without
                                      // the search bit the folder can be listed, but nothing
                                      // inside it can be looked up, so the store cannot tell
                                      // whether the save exists.
                                      fs::permissions(d / "locked", fs::perms::owner_read |
                                                                        fs::perms::owner_write);
                                      return d / "locked" / "settings.txt";
                                  },
                                  "locked cannot be searched (permission denied)", true}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(SettingsStoreTest, AWorldWithAnUnusableStoreRunsOnAndLogsWhy) {
    fs::create_directory(file_);
    const std::string before = Snapshot(dir_);
    // Declared before the world that holds a pointer to it, so it is destroyed after the world.
    testing_support::Capture capture;
    {
        engine::WorldConfig config;
        config.storeFile = file_;
        config.observers = {&capture};
        engine::World world(config);
        EXPECT_TRUE(world.store().OpenFailed());
        EXPECT_TRUE(capture.HasLog(world.store().OpenError()));
        EXPECT_TRUE(capture.HasLogContaining(file_.string() + ": it is a directory",
                                             engine::LogLevel::Error));
        world.store().SetInt("COINS", 3);
        // 120 frames of 1/60 s make two seconds, which is longer than the store's default interval
        // of one second. A timed flush therefore comes due inside the loop.
        for (int i = 0; i < 120; ++i) world.Frame(1.0 / 60.0);
        EXPECT_EQ(world.store().GetInt("COINS"), 3);
    }
    EXPECT_EQ(Snapshot(dir_), before);
}

TEST_F(SettingsStoreTest, ACompletedSaveLeavesNoTemporaryFile) {
    // What a save killed halfway leaves behind.
    WriteBytes(dir_ / "settings.txt.tmp", "ironcover-store 1\nCOI");
    SettingsStore store(file_, Logger());
    // The first save has to get past the stale temporary file and create settings.txt. The second
    // replaces an existing file. After both, the folder must hold that one name.
    for (int value : {1, 2}) {
        store.SetInt("COINS", value);
        ASSERT_TRUE(store.Flush());
        EXPECT_FALSE(store.SaveFailed());
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"settings.txt"});
    }
    ExpectFileHolds({{"COINS", 2}});
    EXPECT_TRUE(log_.empty());
}

// The player's choice of who may read the save outlives every save: a private file stays
// private, and a wider one is not narrowed by the umask. A first save is 0644.
TEST_F(SettingsStoreTest, ASaveKeepsThePermissionBitsOfTheFileItReplaces) {
    // The umask belongs to the whole process, so it is set to a known value here and put back at
    // teardown, also when an assertion ends the case early. With 022, a file created as 0666 comes
    // out as 0644.
    const mode_t umaskBefore = ::umask(022);
    undo_ = [umaskBefore] { ::umask(umaskBefore); };
    auto modeOf = [](const fs::path& path) {
        struct stat st {};
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // has to give one.
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_mode & 0777;
    };
    {
        SettingsStore store(file_, Logger());
        store.SetInt("COINS", 1);
        ASSERT_TRUE(store.Flush());
    }
    EXPECT_EQ(modeOf(file_), 0644u);
    // 0666 and 0604 test different things: the umask would cut the first to 0644, and the second
    // gives others a right that the group lacks. Bits copied only at file creation would fail the
    // first.
    for (const mode_t mode : {0600, 0640, 0666, 0604}) {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        ASSERT_EQ(::chmod(file_.c_str(), mode), 0);
        SettingsStore store(file_, Logger());
        // The mode doubles as the value, for example 0600 is 384. It differs from the value before
        // it in each round, so the store is dirty and Flush really writes.
        store.SetInt("COINS", static_cast<int>(mode));
        ASSERT_TRUE(store.Flush());
        EXPECT_EQ(modeOf(file_), mode);
        ExpectFileHolds({{"COINS", static_cast<int>(mode)}});
    }
    EXPECT_TRUE(log_.empty());
}

// A way for one save to fail after the store opened cleanly, and how to put things right.
struct FailedSaveCase {
    const char* name;
    // Runs after the store has opened and has a change waiting, so it hits the save and not the
    // load.
    std::function<void(const fs::path& dir, const fs::path& file)> arrange;
    // Has to bring back a state in which the same store can save again, with the original file in
    // its place.
    std::function<void(const fs::path& dir, const fs::path& file)> undo;
    std::string reason;
    bool needsPermissionBits = false;
};

void PrintTo(const FailedSaveCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsStoreFailedSaveTest : public SettingsStoreTest,
                                    public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(SettingsStoreFailedSaveTest, LeavesTheDiskAsItWasAndTheNextSaveSucceeds) {
    const FailedSaveCase& c = GetParam();
    if (c.needsPermissionBits && IsRoot()) GTEST_SKIP() << kRootSkip;
    WriteBytes(file_, kGood);
    SettingsStore store(file_, Logger());
    ASSERT_TRUE(log_.empty()) << log_.front().text;
    // Changed before the obstacle appears; LEVEL stays as loaded. The save that finally succeeds
    // must contain both.
    store.SetInt("COINS", 2000);
    c.arrange(dir_, file_);
    // Registered at once, so that TearDown puts things right if the case stops before the call
    // below.
    undo_ = [&] { c.undo(dir_, file_); };
    // A failed save may create and remove its temporary file, which touches the folder's times.
    const std::string before = Snapshot(dir_, ".", false);

    EXPECT_FALSE(store.Flush());
    const std::string after = Snapshot(dir_, ".", false);
    // The obstacle goes before anything is checked. Under the file size limit, even the output of
    // a failing assertion could be cut off.
    undo_();
    // Cleared so that TearDown does not undo twice. A second run would, for some causes, delete
    // the restored save and then look for a backup that is gone.
    undo_ = nullptr;
    EXPECT_EQ(after, before) << "a failed save must take its temporary file with it";
    EXPECT_TRUE(store.SaveFailed());
    EXPECT_TRUE(store.Dirty());
    // A failed save is kept apart from a failed open. OpenFailed would mean that the session no
    // longer tries to save.
    EXPECT_FALSE(store.OpenFailed());
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].text.find(file_.string()), std::string::npos) << log_[0].text;
    EXPECT_NE(log_[0].text.find(c.reason), std::string::npos) << log_[0].text;

    // With the obstacle gone the save goes through and clears the failure.
    EXPECT_TRUE(store.Flush());
    EXPECT_FALSE(store.SaveFailed());
    ExpectFileHolds({{"COINS", 2000}, {"LEVEL", 7}});
    EXPECT_FALSE(fs::exists(dir_ / "settings.txt.tmp"));
}

// The size limit holds for root too; the signal it raises would end the test process.
struct rlimit g_savedFileSize;

INSTANTIATE_TEST_SUITE_P(
    Causes, SettingsStoreFailedSaveTest,
    ::testing::Values(FailedSaveCase{"WriteRunsOutOfRoom",
                                     [](const fs::path&, const fs::path&) {
                                         ::getrlimit(RLIMIT_FSIZE, &g_savedFileSize);
                                         ::signal(SIGXFSZ, SIG_IGN);
                                         // Only the soft limit is lowered. The hard limit stays,
                                         // so the process may raise the soft one again without
                                         // privileges. Eight bytes do not even hold the 18 of the
                                         // header line, and with the signal ignored the write
                                         // fails with an error the store can report.
                                         struct rlimit tiny = g_savedFileSize;
                                         tiny.rlim_cur = 8;
                                         ::setrlimit(RLIMIT_FSIZE, &tiny);
                                     },
                                     [](const fs::path&, const fs::path&) {
                                         ::setrlimit(RLIMIT_FSIZE, &g_savedFileSize);
                                         ::signal(SIGXFSZ, SIG_DFL);
                                     },
                                     "settings.txt.tmp failed: file too large"},
                      FailedSaveCase{"ADirectoryTookThePlaceOfTheFile",
                                     [](const fs::path&, const fs::path& f) {
                                         // The real save waits under another name, and the undo
                                         // moves it back for the retry.
                                         fs::rename(f, f.string() + ".mine");
                                         fs::create_directory(f);
                                         WriteBytes(f / "inside", "kept");
                                     },
                                     [](const fs::path&, const fs::path& f) {
                                         fs::remove_all(f);
                                         fs::rename(f.string() + ".mine", f);
                                     },
                                     "it is now a directory"},
                      FailedSaveCase{"AFifoTookThePlaceOfTheFile",
                                     [](const fs::path&, const fs::path& f) {
                                         fs::rename(f, f.string() + ".mine");
                                         // A failure here leaves just this lambda, not the test
                                         // that called it.
                                         ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0);
                                     },
                                     [](const fs::path&, const fs::path& f) {
                                         fs::remove(f);
                                         fs::rename(f.string() + ".mine", f);
                                     },
                                     "it is now a FIFO"},
                      FailedSaveCase{"TheTemporaryNameIsADirectory",
                                     [](const fs::path&, const fs::path& f) {
                                         fs::create_directory(f.string() + ".tmp");
                                         // A directory with something in it cannot be removed by a
                                         // simple unlink or rmdir, so the store cannot clear the
                                         // name and has to report it. The snapshot shows whether
                                         // the content was left alone.
                                         WriteBytes(f.string() + ".tmp/inside", "kept");
                                     },
                                     [](const fs::path&, const fs::path& f) {
                                         fs::remove_all(f.string() + ".tmp");
                                     },
                                     "settings.txt.tmp is in the way: it is a directory"},
                      FailedSaveCase{"ReadOnlyFolder",
                                     [](const fs::path& d, const fs::path&) {
                                         // Read and search remain, so the store can still look at
                                         // the file. Creating the temporary file beside it is what
                                         // fails.
                                         fs::permissions(
                                             d, fs::perms::owner_read | fs::perms::owner_exec);
                                     },
                                     [](const fs::path& d, const fs::path&) {
                                         fs::permissions(d, fs::perms::owner_all);
                                     },
                                     "cannot create", true}),
    [](const ::testing::TestParamInfo<FailedSaveCase>& info) { return info.param.name; });

TEST_F(SettingsStoreTest, InvalidKeysAreLoggedAndIgnored) {
    SettingsStore store(file_, Logger());
    int writes = 0;
    store.onWrite = [&](const std::string&, int) { ++writes; };
    // The range runs from the empty key to spaces, the equals sign, control characters and bytes
    // outside ASCII, which would break or blur a line of the file. The last key has a zero byte
    // inside, and its s suffix keeps the part after it.
    const std::string badKeys[] = {"",     " ",    "A B",  "A=B",         "A\nB",
                                   "A\tB", "A\rB", "\x7f", "caf\xc3\xa9", "A\0B"s};
    for (const std::string& key : badKeys) {
        SCOPED_TRACE(::testing::PrintToString(key));
        // Each key must produce exactly one line, so the lines of the previous key are dropped
        // first.
        log_.clear();
        store.SetInt(key, 1);
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_EQ(log_[0].level, StoreLogLevel::Error);
        // For a key such as A, newline, B, the message cannot quote the key as it is.
        EXPECT_EQ(log_[0].text.find('\n'), std::string::npos) << "one line per problem";
        EXPECT_FALSE(store.HasKey(key));
    }
    EXPECT_TRUE(store.All().empty());
    EXPECT_FALSE(store.Dirty());
    EXPECT_EQ(writes, 0);
}

TEST_F(SettingsStoreTest, OnWriteSeesEveryAcceptedWriteButOnlyChangesDirty) {
    SettingsStore store(file_, Logger());
    std::vector<std::pair<std::string, int>> seen;
    // The callback reports writes, not changes. The repeated 5 is seen although it leaves the
    // store clean, so three calls make three entries.
    store.onWrite = [&](const std::string& key, int value) { seen.emplace_back(key, value); };
    store.SetInt("COINS", 5);
    ASSERT_TRUE(store.Flush());
    store.SetInt("COINS", 5);
    EXPECT_FALSE(store.Dirty()) << "rewriting the same value needs no flush";
    store.SetInt("COINS", 6);
    EXPECT_TRUE(store.Dirty());
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, int>>{{"COINS", 5}, {"COINS", 5}, {"COINS", 6}}));
}

TEST_F(SettingsStoreTest, TickFlushesOneIntervalAfterTheFirstUnflushedWrite) {
    SettingsStore store(file_, Logger());
    store.Tick(10.0);  // Time spent clean must not count towards the next write.
    store.SetInt("COINS", 1);
    // Counting starts at the first write: 0.5 and 0.25 make 0.75, short of the default second, and
    // the next 0.25 reaches 1.0 exactly. These fractions have exact binary forms, so no rounding
    // can shift the deadline.
    store.Tick(0.5);
    store.SetInt("COINS", 2);  // A later write must not push the deadline back.
    store.Tick(0.25);
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_TRUE(store.Dirty());
    store.Tick(0.25);  // hands the write over; the file follows off this thread
    store.WaitForWrites();
    EXPECT_FALSE(store.Dirty());
    ExpectFileHolds({{"COINS", 2}});

    store.SetFlushInterval(5.0);
    store.SetInt("COINS", 3);
    store.Tick(4.5);
    // Had the negative step counted, 4.5 would have dropped to 3.5 and the next 0.5 would give
    // 4.0, still short of the 5 seconds. Ignored, the sum is 5.0 and the write is due.
    store.Tick(-1.0);  // A clock hiccup must not undo waited time.
    EXPECT_TRUE(store.Dirty());
    store.Tick(0.5);
    store.WaitForWrites();
    EXPECT_FALSE(store.Dirty());
    ExpectFileHolds({{"COINS", 3}});
    EXPECT_TRUE(log_.empty());
}

TEST_F(SettingsStoreTest, FailedFlushKeepsProgressDirtyAndRetriesOncePerInterval) {
    // Root ignores permission bits, but nobody can create a folder inside a regular file.
    const fs::path blocker = dir_ / "blocker";
    WriteBytes(blocker, "x");
    file_ = blocker / "settings.txt";
    SettingsStore store(file_, Logger());
    // A path below a regular file opens like a missing one, without a message. The trouble shows
    // at the first save, when the folder has to be created.
    EXPECT_TRUE(log_.empty());
    store.SetInt("COINS", 1500);

    EXPECT_FALSE(store.Flush());
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].level, StoreLogLevel::Error);
    EXPECT_NE(log_[0].text.find(file_.string()), std::string::npos) << log_[0].text;
    EXPECT_TRUE(store.Dirty());
    EXPECT_EQ(store.GetInt("COINS"), 1500);

    // The failed Flush starts a new interval. This second completes it, the retry fails and logs
    // the second line; the following 0.5 is too short for a third.
    store.Tick(1.0);
    store.WaitForWrites();
    EXPECT_EQ(log_.size(), 2u);
    store.Tick(0.5);
    store.WaitForWrites();
    EXPECT_EQ(log_.size(), 2u) << "a failing disk must not log every frame";

    // The name is free now, so the store can create a folder called blocker there. The 0.5 waited
    // before and the 0.5 below complete the interval.
    fs::remove(blocker);
    store.Tick(0.5);
    store.WaitForWrites();
    EXPECT_FALSE(store.Dirty());
    EXPECT_EQ(log_.size(), 2u);
    ExpectFileHolds({{"COINS", 1500}});
}

// A backend whose writes wait for the test to let them through, as a slow disk would.
struct GatedWrites {
    // Guards the fields below, which the test and the writing thread both use.
    std::mutex mutex;
    // Serves both directions: a write tells the test that it has arrived, and the test tells the
    // write that the gate has opened.
    std::condition_variable changed;
    bool open = true;
    int waiting = 0;                  // writes held at the gate
    std::vector<std::string> writes;  // what each finished write was given
    std::string failWith;             // non-empty: every write fails with this

    // Notifies everyone who waits, since the test and a held write may wait on the same condition
    // for different things.
    void SetOpen(bool value) {
        std::lock_guard lock(mutex);
        open = value;
        changed.notify_all();
    }
    // Waits until a write is held at the gate; false after a few seconds without one.
    bool AwaitHeldWrite() {
        std::unique_lock lock(mutex);
        // The lock is given up during the wait, so the writer can come in and raise the count. The
        // result is the condition itself, so a write that is already held returns true at once.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return waiting > 0; });
    }
    // Returns a copy made under the lock, so the test can compare it while a writer is still
    // running.
    std::vector<std::string> Writes() {
        std::lock_guard lock(mutex);
        return writes;
    }
};

class GatedBackend : public engine::StorageBackend {
public:
    // The gate is shared because the store destroys its backend, while the test still reads the
    // recorded writes afterwards.
    explicit GatedBackend(std::shared_ptr<GatedWrites> gate) : gate_(std::move(gate)) {}
    ReadResult Read() override { return {}; }
    // An empty result means success, any other text is the reason of the failure. The call
    // announces itself, waits with the lock released until the gate is open, and then fails as
    // told or records the bytes. Refused and timed-out writes are not recorded.
    std::string WriteAll(std::string_view bytes) override {
        std::unique_lock lock(gate_->mutex);
        ++gate_->waiting;
        gate_->changed.notify_all();
        // The time limit turns a gate that stays closed into a reported failure instead of a test
        // that hangs.
        const bool passed =
            gate_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate_->open; });
        --gate_->waiting;
        if (!passed) return "the test never opened the gate";
        if (!gate_->failWith.empty()) return gate_->failWith;
        gate_->writes.emplace_back(bytes);
        return {};
    }
    MoveResult MoveAside() override { return {MoveResult::Kind::Gone, {}}; }
    const fs::path& Location() const override { return location_; }
    // With this the store hands timed writes to another thread, which is what lets Tick return
    // while the gate is closed.
    bool SlowWrites() const override { return true; }

private:
    std::shared_ptr<GatedWrites> gate_;
    fs::path location_ = "gated-store";
};

std::string TextOf(const SettingsStore::Values& values) {
    // Uses the store's own formatter, which is enough here: these cases ask which values were
    // written and when, and the layout is checked elsewhere against literal text.
    return SettingsStore::FormatText(values);
}

TEST_F(SettingsStoreTest, ATimedFlushDoesNotWaitForTheDiskAndTheNextWriteTakesTheLatestValues) {
    auto gate = std::make_shared<GatedWrites>();
    // Set without the lock, because no store and so no second thread exists yet.
    gate->open = false;
    SettingsStore store(std::make_unique<GatedBackend>(gate), Logger());
    store.SetInt("COINS", 1);
    store.Tick(1.0);  // returns with the write held at the gate
    // From here on the first write is known to have started with COINS at 1. Without this wait,
    // the changes below might come before it.
    ASSERT_TRUE(gate->AwaitHeldWrite());
    // Values handed to the writer count as unsaved until the write has succeeded.
    EXPECT_TRUE(store.Dirty());
    // Changes during the write wait for it, however many frames pass, and then go as one.
    store.SetInt("COINS", 2);
    // Two more intervals pass, but no second write may start or queue up while the first is under
    // way.
    store.Tick(1.0);
    store.SetInt("COINS", 3);
    store.Tick(1.0);
    gate->SetOpen(true);
    store.WaitForWrites();
    EXPECT_EQ(gate->Writes(), std::vector<std::string>{TextOf({{"COINS", 1}})});
    // The finished write held 1 and the store holds 3, so its success must not mark the later
    // change as saved.
    EXPECT_TRUE(store.Dirty());
    store.Tick(0.0);  // their interval has passed already
    store.WaitForWrites();
    EXPECT_FALSE(store.Dirty());
    // The value 2 appears in no write. What gets written is the state when a write starts, not a
    // list of the changes.
    EXPECT_EQ(gate->Writes(),
              (std::vector<std::string>{TextOf({{"COINS", 1}}), TextOf({{"COINS", 3}})}));
    EXPECT_TRUE(log_.empty());
}

TEST_F(SettingsStoreTest, AFailedBackgroundWriteIsReportedOnTheStoresThreadAndRetried) {
    auto gate = std::make_shared<GatedWrites>();
    gate->failWith = "the disk is full";
    std::vector<std::thread::id> loggedOn;
    SettingsStore store(std::make_unique<GatedBackend>(gate),
                        [&](StoreLogLevel level, const std::string& text) {
                            // Records the thread, because a game's log callback need not cope with
                            // calls from a background thread.
                            loggedOn.push_back(std::this_thread::get_id());
                            log_.push_back({level, text});
                        });
    store.SetInt("COINS", 9);
    store.Tick(1.0);
    // Waits for the write and also takes in its result, so the failure is logged on the calling
    // thread by the time this returns.
    store.WaitForWrites();
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].text,
              "settings store: cannot write gated-store: the disk is full (progress is kept in "
              "memory)");
    EXPECT_EQ(loggedOn[0], std::this_thread::get_id());
    EXPECT_TRUE(store.SaveFailed());
    EXPECT_TRUE(store.Dirty());

    // One interval later it tries again; this time the disk has room.
    {
        // The writing thread reads this text, so changing it needs the lock.
        std::lock_guard lock(gate->mutex);
        gate->failWith.clear();
    }
    // Half an interval after the failure must not lead to a new attempt; with the second half
    // below, a full second has passed.
    store.Tick(0.5);
    store.WaitForWrites();
    EXPECT_TRUE(gate->Writes().empty());
    store.Tick(0.5);
    store.WaitForWrites();
    EXPECT_FALSE(store.SaveFailed());
    EXPECT_FALSE(store.Dirty());
    EXPECT_EQ(gate->Writes(), std::vector<std::string>{TextOf({{"COINS", 9}})});
    EXPECT_EQ(log_.size(), 1u);
}

TEST_F(SettingsStoreTest, FlushAndTheDestructorWaitForAWriteUnderWayAndWriteWhatCameAfter) {
    auto gate = std::make_shared<GatedWrites>();
    gate->open = false;
    {
        SettingsStore store(std::make_unique<GatedBackend>(gate), Logger());
        store.SetInt("COINS", 1);
        store.Tick(1.0);
        ASSERT_TRUE(gate->AwaitHeldWrite());
        store.SetInt("COINS", 2);
        // The gate opens from a second thread because Flush blocks this one. The short sleep makes
        // it likely that Flush is already waiting for the held write when that happens.
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            gate->SetOpen(true);
        });
        EXPECT_TRUE(store.Flush());
        opener.join();
        EXPECT_FALSE(store.Dirty());
        // Flush lets the write of 1 finish and then writes 2 itself. Returning after the first
        // would lose the newer value, and the order must hold, or the older one would end up on
        // disk.
        EXPECT_EQ(gate->Writes(),
                  (std::vector<std::string>{TextOf({{"COINS", 1}}), TextOf({{"COINS", 2}})}));

        gate->SetOpen(false);
        store.SetInt("COINS", 3);
        store.Tick(1.0);
        ASSERT_TRUE(gate->AwaitHeldWrite());
        store.SetInt("COINS", 4);
        // Opened before the scope ends, since the destructor blocks this thread and nobody else
        // would open it. The destructor then has the write of 3 to wait for, if still running, and
        // 4 to write.
        gate->SetOpen(true);
    }
    EXPECT_EQ(gate->Writes().back(), TextOf({{"COINS", 4}}));
    // The writes are 1, 2, 3 and 4: one timed and one forced in each half of the case.
    EXPECT_EQ(gate->Writes().size(), 4u);
    EXPECT_TRUE(log_.empty());
}

// The environment belongs to the whole process, so the variables are saved and put back around
// each case.
class SettingsStoreDefaultPathTest : public ::testing::Test {
protected:
    static constexpr const char* kVars[] = {"IRONCOVER_DATA_DIR", "XDG_DATA_HOME", "HOME"};
    void SetUp() override {
        for (const char* var : kVars) {
            const char* value = std::getenv(var);
            // The value is copied, because a later setenv may invalidate what getenv returned. No
            // value stands for an unset variable, which is kept apart from one set to the empty
            // text.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        // The saved values are in the order of kVars, so the index links the two.
        for (std::size_t i = 0; i < saved_.size(); ++i) Set(kVars[i], saved_[i]);
    }
    static void Set(const char* var, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(var, value->c_str(), 1);
        } else {
            ::unsetenv(var);
        }
    }
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(SettingsStoreDefaultPathTest, FollowsTheEnvironmentInPriorityOrder) {
    struct Case {
        std::optional<std::string> dataDir, xdg, home;
        fs::path expected;
    };
    // An empty variable counts as unset, so the next one decides. The data folder variable is used
    // as it is, while the other two get an ironcover folder below them, and HOME has .local/share
    // in between.
    const Case cases[] = {
        {"/data/ic", "/xdg", "/home/p", "/data/ic/settings.txt"},
        {std::nullopt, "/xdg", "/home/p", "/xdg/ironcover/settings.txt"},
        {"", "/xdg", "/home/p", "/xdg/ironcover/settings.txt"},
        {std::nullopt, std::nullopt, "/home/p", "/home/p/.local/share/ironcover/settings.txt"},
        {"", "", "/home/p", "/home/p/.local/share/ironcover/settings.txt"},
    };
    for (const Case& c : cases) {
        Set("IRONCOVER_DATA_DIR", c.dataDir);
        Set("XDG_DATA_HOME", c.xdg);
        Set("HOME", c.home);
        EXPECT_EQ(SettingsStore::DefaultPath(), c.expected);
    }
}

// Collects one int from the pipe, going on after short reads and interrupted calls. False means
// the end of the pipe or an error, also when it comes in the middle of a number. Both sides are
// the same program, so raw bytes will do.
bool ReadInt(int fd, int& value) {
    char* out = reinterpret_cast<char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        const ssize_t n = ::read(fd, out + got, sizeof value - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Kills the child on every exit path, so a failed assertion cannot leave it running.
struct ChildGuard {
    // Set to 0 once the child has been waited for, so that its number, which the system may reuse,
    // gets no further signal.
    pid_t pid;
    ~ChildGuard() {
        // Zero and negative numbers must not reach kill, which would take them as process groups
        // or as every process it may signal.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// IRONCOVER_KILL_COUNT sets how many saving processes are killed (default 5); a soak run is
// `IRONCOVER_KILL_COUNT=600 build/release/tests/tests_engine --gtest_filter='*KillAtAnyMoment*'`.
int KillCount() {
    const char* text = std::getenv("IRONCOVER_KILL_COUNT");
    if (!text || !*text) return 5;
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    const long count = std::strtol(text, &end, 10);
    // Text such as 5x stops at the x and is refused, as is text without a number. The -1 makes the
    // test fail instead of quietly running the default count.
    if (errno != 0 || *end != '\0' || count < 1 || count > 1000000) return -1;
    return static_cast<int>(count);
}

TEST_F(SettingsStoreTest, KillAtAnyMomentLeavesTheOldOrTheNewSave) {
    constexpr int kPadKeys = 64;  // Makes each write long enough to be caught halfway.
    const int kills = KillCount();
    ASSERT_GT(kills, 0) << "IRONCOVER_KILL_COUNT must be a whole number from 1 to 1000000";
    // The fixed seed repeats the same counts and pauses in each run; where the kill lands inside a
    // save still depends on timing.
    std::mt19937 rng(7);
    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            // A log line here would mean a damaged load or a failed save, so the child ends with a
            // status that the parent recognises as no kill. _exit skips the exit handlers and
            // buffered output copied from the test process.
            SettingsStore store(file_, [](StoreLogLevel, const std::string&) { ::_exit(3); });
            for (int i = 1;; ++i) {
                // The pad keys and COUNTER get the same number before each Flush. A file that
                // mixes two saves would therefore show two different values.
                for (int k = 0; k < kPadKeys; ++k) store.SetInt("PAD" + std::to_string(k), i);
                store.SetInt("COUNTER", i);
                const int report = store.Flush() ? i : -1;
                // The report follows the Flush, so a number in the pipe stands for a finished
                // save. So few bytes go into a pipe in one piece, which means that a kill cannot
                // leave half a number.
                if (::write(fds[1], &report, sizeof report) != sizeof report) ::_exit(2);
            }
        }
        ChildGuard child{pid};
        ::close(fds[1]);

        // At least 50 finished saves are awaited, so the file surely comes from this round's child
        // and not from the one before, whose counter also started at 1.
        const int wanted = std::uniform_int_distribution<int>(50, 250)(rng);
        int last = 0;
        for (int n = 0; n < wanted; ++n) {
            int value = 0;
            ASSERT_TRUE(ReadInt(fds[0], value)) << "the child died early";
            ASSERT_GT(value, 0) << "the child's flush failed";
            last = value;
        }
        // Sleep rather than spin so the child keeps running on a single core; the kill then lands
        // anywhere inside a later flush, not only right after a report.
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<>(0, 1500)(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        child.pid = 0;
        // The child must have died from this signal. An exit of its own would mean that it met a
        // problem before the kill.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        // Takes the reports that arrived during the pause, so last is the final one sent. The loop
        // ends because the child is dead and the parent has closed its own writing end; otherwise
        // the read would wait forever.
        for (int value = 0; ReadInt(fds[0], value);) last = value;
        ::close(fds[0]);

        log_.clear();
        SettingsStore store(file_, Logger());
        // A half-written file would be logged as damaged, so a quiet open shows that the save is
        // whole.
        EXPECT_TRUE(log_.empty()) << log_.front().text;
        const int counter = store.GetInt("COUNTER", -1);
        // The child reports after a flush, so the file may be one write ahead of the pipe.
        EXPECT_GE(counter, last);
        // If the last report was 120, the file holds 120, or 121 when the kill came between a save
        // and its report. It cannot hold 122, because 121 is reported before the next save begins.
        EXPECT_LE(counter, last + 1);
        // The 64 pad keys and COUNTER, 65 in total.
        EXPECT_EQ(store.All().size(), static_cast<std::size_t>(kPadKeys + 1));
        for (const auto& [key, value] : store.All()) EXPECT_EQ(value, counter) << key;
    }
}

}  // namespace
