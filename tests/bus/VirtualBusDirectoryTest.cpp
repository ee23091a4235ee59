// The bus folder: where it is, how it is made, and when it is not trusted.

#include "BusTestSupport.h"
#include "platform/virtualbus/VirtualAdapterName.h"
#include "platform/virtualbus/VirtualBusDirectory.h"
#include "platform/virtualbus/VirtualSocketBus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <iostream>
#include <string>

namespace {

// The mask keeps permission bits and drops the file type; lstat makes a symbolic link report
// itself rather than its target.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(VirtualBusDirectory, FollowsXdgRuntimeDirOrFallsBackToTmp) {
    struct Case {
        const char* runtimeDir;
        uid_t uid;
        const char* expected;
    };
    // A set runtime folder gives <dir>/pavlune/adapters; an unset or empty one gives
    // /tmp/pavlune-<uid>/adapters, so "" with uid 0 gives /tmp/pavlune-0/adapters.
    const Case cases[] = {
        {"/run/user/1000", 1000, "/run/user/1000/pavlune/adapters"},
        {nullptr, 1000, "/tmp/pavlune-1000/adapters"},
        {"", 0, "/tmp/pavlune-0/adapters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtimeDir ? c.runtimeDir : "(unset)");
        EXPECT_EQ(VirtualBusDirectoryFor(c.runtimeDir, c.uid), std::filesystem::path(c.expected));
    }
}

TEST(VirtualBusDirectory, BusCreatesMissingFoldersPrivateWhateverTheUmask) {
    TempFolder temp;
    const std::filesystem::path runtime = temp.Path() / "runtime";
    // With umask 022 a plain mkdir would leave 0755 folders, so the 0700 results below show the
    // bus sets the modes itself; the old umask is restored at once so it does not leak into other
    // tests.
    const mode_t previous = ::umask(022);
    VirtualSocketBus bus(runtime / "pavlune" / "adapters");
    ::umask(previous);

    // The intermediate runtime folder did not exist either and is made private too.
    EXPECT_EQ(ModeOf(runtime), 0700u);
    EXPECT_EQ(ModeOf(runtime / "pavlune"), 0700u);
    EXPECT_EQ(ModeOf(runtime / "pavlune" / "adapters"), 0700u);
    EXPECT_TRUE(VirtualBusDirectoryIsPrivate(bus.Directory()));
}

TEST(VirtualBusDirectory, LeavesAnExistingFolderAlone) {
    TempFolder temp;
    const std::filesystem::path folder = temp.Path() / "adapters";
    // mkdir's mode is filtered by the umask, hence the explicit chmod to get exactly 0755.
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    VirtualSocketBus bus(folder);
    EXPECT_EQ(ModeOf(folder), 0755u);
}

TEST(VirtualBusDirectory, AFolderOthersCanReachOrDoNotOwnIsIgnored) {
    TempFolder temp;
    // Every variant holds a well-named socket; only the private one lists it.
    struct Case {
        const char* what;
        mode_t mode;
        bool foreignOwner;
        bool throughSymlink;
        bool trusted;
    };
    const Case cases[] = {
        {"private", 0700, false, false, true},
        {"group may read", 0750, false, false, false},
        {"others may enter", 0701, false, false, false},
        {"world readable", 0755, false, false, false},
        {"owned by another user", 0700, true, false, false},
        {"a symbolic link to a private folder", 0700, false, true, false},
    };
    // Each case gets its own folder, so no case sees another's socket.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only root can give a folder to another user; otherwise that case is skipped.
        if (c.foreignOwner && ::getuid() != 0) {
            std::cout << "[ INFO ] not root: cannot give a folder away, case skipped\n";
            continue;
        }
        const std::filesystem::path real = temp.Path() / ("real" + std::to_string(index++));
        // Created private so the socket is published under a private folder; the case's mode is
        // applied only afterwards.
        ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
        TestAdapterSocket adapter(real, VirtualAdapterFileName(0x1209, 0x7a56, "pad"));
        ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
        if (c.foreignOwner) {
            // The owner becomes a uid other than the test's own; a group of -1 leaves the group
            // unchanged.
            ASSERT_EQ(::chown(real.c_str(), ::getuid() + 4242, static_cast<gid_t>(-1)), 0);
        }
        std::filesystem::path seen = real;
        if (c.throughSymlink) {
            // The link points at a private 0700 folder, yet being reached through a link alone
            // must make the bus refuse it.
            seen = real.native() + "-link";
            std::filesystem::create_directory_symlink(real, seen);
        }

        VirtualSocketBus bus(seen);
        PostQueue window;
        // Trust is checked at each entry point: listing, opening and event registration.
        EXPECT_EQ(bus.Enumerate().size(), c.trusted ? 1u : 0u);
        EXPECT_EQ(bus.Open({0x1209, 0x7a56, (seen / adapter.Path().filename()).native()}) != nullptr, c.trusted);
        EXPECT_EQ(bus.RegisterForEvents(window.Poster(), [](std::uint32_t) {}) != nullptr, c.trusted);
    }
}

// Valid names are four lower-case hex digits, a dash, four more, a dash, a non-empty label and
// ".sock"; the label may hold spaces, dots and dashes.
TEST(VirtualAdapterName, ParsesOnlyTheAdapterPattern) {
    struct Case {
        const char* name;
        bool valid;
        std::uint16_t vendorId;
        std::uint16_t productId;
        const char* label;
    };
    const Case cases[] = {
        {"1209-7a56-pad.sock", true, 0x1209, 0x7a56, "pad"},
        {"0000-ffff-a b.c-d.sock", true, 0x0000, 0xffff, "a b.c-d"},
        {"abcd-0001-x.sock", true, 0xabcd, 0x0001, "x"},
        {".1209-7a56-pad.sock", false, 0, 0, ""},  // work in progress
        {"1209-7A56-pad.sock", false, 0, 0, ""},   // upper-case digit
        {"1209-7a5-pad.sock", false, 0, 0, ""},    // three digits
        {"12097a56-pad.sock", false, 0, 0, ""},    // no separator
        {"1209-7a56-.sock", false, 0, 0, ""},      // empty label
        {"1209-7a56-pad.sok", false, 0, 0, ""},    // wrong suffix
        {"1209-7a56-pad.sock.tmp", false, 0, 0, ""},
        {"g209-7a56-pad.sock", false, 0, 0, ""},
        {"", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = ParseVirtualAdapterName(c.name);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(*parsed, (VirtualAdapterName{c.vendorId, c.productId, c.label}));
        }
    }
    // The reverse mapping zero-pads each ID to four lower-case hex digits: 0x00c0 becomes "00c0".
    EXPECT_EQ(VirtualAdapterFileName(0x0a0b, 0x00c0, "left stick"), "0a0b-00c0-left stick.sock");
}

}  // namespace
