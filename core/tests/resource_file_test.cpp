// The resource-file check that stands before Qt mounts a skin: every sound
// file in each format version and compression is read whole, and a damaged
// one (cut short, offsets out of range, a loop in the tree, a node shared,
// data that does not decompress or decompresses too large, blocks and names
// shared so that a small file hands back far more than it holds) is refused.
#include "resource_file.h"
#include "resource_file_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Paths have no leading slash here, while the reader hands them back with one. The set covers the
// root level, a folder, a folder within it and binary data full of zero bytes, which is why the
// PNG signature is built with an explicit length.
const std::vector<ResourceWriterFile> kSkin = {
    {"Themes.ini", "[file.NormalBlue]\nColorSchemes=Blue\nSizes=Normal\n"},
    {"5000.txt", "Luna\n"},
    {"NormalBlue.ini", "[Palette]\nWindow=#ece9d8\n[Skin]\nStyleSheet=luna.qss\n"},
    {"luna.qss", std::string(300, 'q')},
    {"images/arrow.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, '\0')},
    {"images/deep/x.txt", "x"},
};

// Works on its own copy and orders by path, so the comparison doesn't depend on the order in which
// the tree is walked.
std::vector<ResourceFileEntry> Sorted(std::vector<ResourceFileEntry> e)
{
    std::sort(e.begin(), e.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return e;
}

// Numbers in the format are big-endian: 0x01020304 is stored as 01 02 03 04. There is no bounds
// check, so at + 3 must lie inside the file.
void Set32(std::string& f, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (24 - 8 * i));
}
void Set16(std::string& f, std::size_t at, std::uint16_t v)
{
    f[at] = static_cast<char>(v >> 8);
    f[at + 1] = static_cast<char>(v);
}
std::uint32_t Get32(const std::string& f, std::size_t at)
{
    std::uint32_t v = 0;
    // The cast to unsigned char matters where char is signed: a byte of 0xFF would otherwise widen
    // to 0xFFFFFFFF and overwrite the higher bytes already collected.
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(f[at + i]);
    return v;
}
std::uint16_t Get16(const std::string& f, std::size_t at)
{
    return static_cast<std::uint16_t>((static_cast<unsigned char>(f[at]) << 8) | static_cast<unsigned char>(f[at + 1]));
}

// The tree position of the first node after the root with these flags.
std::size_t NodeWith(const std::string& f, std::uint16_t flags)
{
    const ResourceFileLayout l = ResourceLayoutOf(f);
    // Nodes have a fixed size that comes from the layout. The walk stops at the end of the file,
    // so it relies on the tree being the last section.
    for (std::size_t at = l.tree + l.nodeSize; at + l.nodeSize <= f.size(); at += l.nodeSize)
        if (Get16(f, at + 4) == flags) return at;
    // This records a failure without stopping the test, so the root's position is returned to keep
    // the caller's later reads and writes inside the file.
    ADD_FAILURE() << "no node with flags " << flags;
    return l.tree;
}

TEST(ResourceFile, EverySoundFileIsReadWholeInEachVersionAndCompression)
{
    std::vector<ResourceFileEntry> want;
    for (const auto& f : kSkin) want.push_back({"/" + f.path, f.data});
    for (int version : {1, 2, 3}) {
        for (auto compression : {ResourceCompression::None, ResourceCompression::Zlib, ResourceCompression::Zstd}) {
            SCOPED_TRACE(testing::Message() << "version " << version << " compression " << int(compression));
            const std::string file = WriteResourceFile(kSkin, version, compression);
            std::vector<ResourceFileEntry> got;
            std::string why;
            ASSERT_TRUE(CheckResourceFile(file, &got, &why)) << why;
            // Must be fatal, because the loop below indexes both lists with the same i.
            ASSERT_EQ(got.size(), want.size());
            got = Sorted(got);
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].path, Sorted(want)[i].path);
                EXPECT_EQ(got[i].data, Sorted(want)[i].data) << got[i].path;
            }
            // The entries and the reason are optional outputs; the verdict must be the same
            // without them.
            EXPECT_TRUE(CheckResourceFile(file));
        }
    }
}

TEST(ResourceFile, EveryShorterCutIsRefused)
{
    for (auto compression : {ResourceCompression::None, ResourceCompression::Zstd}) {
        const std::string file = WriteResourceFile(kSkin, 3, compression);
        // The lengths run from 0 to one byte short of the whole, so even losing the last byte of
        // the tree must be noticed. The view cuts without copying the file.
        for (std::size_t n = 0; n < file.size(); ++n)
            EXPECT_FALSE(CheckResourceFile(std::string_view(file).substr(0, n))) << n << " of " << file.size();
    }
}

TEST(ResourceFile, DamagedFilesAreRefused)
{
    // The writer's default form stores the data uncompressed, which the two "plain data marked"
    // cases below depend on.
    const std::string sound = WriteResourceFile(kSkin);
    const ResourceFileLayout l = ResourceLayoutOf(sound);
    const std::size_t root = l.tree;
    const std::size_t folder = NodeWith(sound, 2);  // "images"
    const std::size_t file = NodeWith(sound, 0);
    // An index counted in nodes, not a byte position: the root is node 0 and its children follow
    // it. The folder cases write such indexes at offset 10 of a node.
    const std::size_t rootFirstChild = 1;
    struct Case {
        const char* name;
        // Each damage gets its own copy of the sound file and changes it in place, using the
        // positions measured above.
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"bytes 8 to 11 ff ff ff 7f", [](std::string& f) { f.replace(8, 4, "\xff\xff\xff\x7f"); }},
        {"no magic", [](std::string& f) { f[3] = 'S'; }},
        {"version 0", [](std::string& f) { Set32(f, 4, 0); }},
        {"version 4", [](std::string& f) { Set32(f, 4, 4); }},
        {"the data offset at the end", [](std::string& f) { Set32(f, 12, static_cast<std::uint32_t>(f.size())); }},
        {"the names offset past the end", [](std::string& f) { Set32(f, 16, 0x7FFFFFFF); }},
        {"unknown file flags", [](std::string& f) { Set32(f, 20, 0x10); }},
        {"a file for a root", [&](std::string& f) { Set16(f, root + 4, 0); }},
        {"the root's children past the tree", [&](std::string& f) { Set32(f, root + 6, 0x7FFFFFFF); }},
        {"a negative child count", [&](std::string& f) { Set32(f, root + 6, 0xFFFFFFFF); }},
        {"one child more than the tree holds",
         [&](std::string& f) { Set32(f, root + 6, static_cast<std::uint32_t>((f.size() - l.tree) / l.nodeSize)); }},
        {"the root its own child", [&](std::string& f) { Set32(f, root + 10, 0); }},
        {"a folder holding its parent's children (a loop)", [&](std::string& f) { Set32(f, folder + 10, rootFirstChild); }},
        {"a folder holding itself",
         [&](std::string& f) { Set32(f, folder + 10, static_cast<std::uint32_t>((folder - l.tree) / l.nodeSize)); }},
        {"a folder with compression flags", [&](std::string& f) { Set16(f, folder + 4, 3); }},
        {"unknown node flags", [&](std::string& f) { Set16(f, file + 4, 0x10); }},
        {"both compressions", [&](std::string& f) { Set16(f, file + 4, 5); }},
        {"a name past the end", [&](std::string& f) { Set32(f, file, 0xFFFFFFF0); }},
        {"a name longer than the file",
         [&](std::string& f) { Set16(f, l.names + Get32(f, file), 0xFFFF); }},
        {"an empty name", [&](std::string& f) { Set16(f, l.names + Get32(f, file), 0); }},
        {"a name \"..\"",
         [&](std::string& f) {
             // A name record is a 16-bit length in UTF-16 units, four more bytes, then the units
             // from offset 6. Two units fit because every file name in kSkin is longer than that.
             const std::size_t at = l.names + Get32(f, file);
             Set16(f, at, 2);
             Set16(f, at + 6, '.');
             Set16(f, at + 8, '.');
         }},
        {"a name with \"/\"", [&](std::string& f) { Set16(f, l.names + Get32(f, file) + 6, '/'); }},
        {"data past the end", [&](std::string& f) { Set32(f, file + 10, 0x7FFFFFF0); }},
        {"a data size past the end", [&](std::string& f) { Set32(f, l.data + Get32(f, file + 10), 0x00FFFFFF); }},
        {"plain data marked zlib", [&](std::string& f) { Set16(f, file + 4, 1); }},
        {"plain data marked zstd", [&](std::string& f) { Set16(f, file + 4, 4); }},
    };
    // Shows that the undamaged file passes, so each refusal below is due to its damage.
    ASSERT_TRUE(CheckResourceFile(sound));
    for (const Case& c : cases) {
        std::string f = sound;
        c.damage(f);
        // Guards against a damage that writes the value already there, which would leave a sound
        // file and test nothing.
        ASSERT_NE(f, sound) << c.name;
        std::string why;
        EXPECT_FALSE(CheckResourceFile(f, nullptr, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

TEST(ResourceFile, CompressedDataMustDecompressWholeWithinTheBounds)
{
    const std::vector<ResourceWriterFile> one = {{"Themes.ini", std::string(1000, 'a')}};
    // zlib: Qt's form names the uncompressed size first.
    {
        std::string f = WriteResourceFile(one, 3, ResourceCompression::Zlib);
        const ResourceFileLayout l = ResourceLayoutOf(f);
        ASSERT_TRUE(CheckResourceFile(f));
        std::string bigger = f;
        // With a single file, its block opens the data section: four bytes of block length, then
        // the stated uncompressed size. The stream still yields 1000 bytes, so a claim of 1001
        // must be refused.
        Set32(bigger, l.data + 4, 1001);
        EXPECT_FALSE(CheckResourceFile(bigger));
        std::string broken = f;
        // The block length doesn't count its own four bytes, so this is the block's last byte. XOR
        // with a nonzero value is sure to change it, whatever it held.
        broken[l.data + 4 + Get32(f, l.data) - 1] ^= 0x55;  // the stream's checksum
        EXPECT_FALSE(CheckResourceFile(broken));
    }
    // zstd: the frame names its size.
    {
        std::string f = WriteResourceFile(one, 3, ResourceCompression::Zstd);
        const ResourceFileLayout l = ResourceLayoutOf(f);
        ASSERT_TRUE(CheckResourceFile(f));
        std::string broken = f;
        broken[l.data + 4] ^= 0x7F;  // the frame's magic number
        EXPECT_FALSE(CheckResourceFile(broken));
    }
    // A small file that decompresses past the bounds: 9 MiB of zeros in
    // a few kilobytes.
    const std::vector<ResourceWriterFile> bomb = {{"Themes.ini", std::string(9u << 20, '\0')}};
    for (auto compression : {ResourceCompression::Zlib, ResourceCompression::Zstd}) {
        const std::string f = WriteResourceFile(bomb, 3, compression);
        // Keeps the case honest: the file itself is small, so the refusal has to come from what it
        // expands to under the default limits.
        EXPECT_LT(f.size(), 64u * 1024);
        EXPECT_FALSE(CheckResourceFile(f)) << int(compression);
    }
    // The bound on all of them together.
    ResourceFileLimits limits;
    // The single file of 1000 bytes sits exactly on the entry bound and passes. With two, each
    // entry still passes alone, but together they make 2000, over 1500.
    limits.maxEntryBytes = 1000;
    limits.maxUncompressedBytes = 1500;
    const std::vector<ResourceWriterFile> two = {{"a", std::string(1000, 'a')}, {"b", std::string(1000, 'b')}};
    EXPECT_TRUE(CheckResourceFile(WriteResourceFile(one, 3, ResourceCompression::Zstd), nullptr, nullptr, limits));
    EXPECT_FALSE(CheckResourceFile(WriteResourceFile(two, 3, ResourceCompression::Zstd), nullptr, nullptr, limits));
}

// Every file node pointed at the largest data block and every node but the
// root at the longest name: a file made to ask for far more than it holds.
std::string ShareLargestBlockAndName(std::string f)
{
    const ResourceFileLayout l = ResourceLayoutOf(f);
    std::uint32_t block = 0, blockSize = 0, name = 0, nameUnits = 0;
    for (std::size_t at = l.tree + l.nodeSize; at + l.nodeSize <= f.size(); at += l.nodeSize) {
        // The inner assignment remembers the name's offset while its length is read. Folders are
        // included, since their names go into paths as well.
        if (Get16(f, l.names + Get32(f, at)) > nameUnits) nameUnits = Get16(f, l.names + (name = Get32(f, at)));
        // In a folder, offset 10 holds the first child's index instead of a data offset, so it
        // must not be followed into the data section or overwritten below.
        if (Get16(f, at + 4) & 2) continue;
        if (Get32(f, l.data + Get32(f, at + 10)) > blockSize) blockSize = Get32(f, l.data + (block = Get32(f, at + 10)));
    }
    // A second pass, because the largest block and name are known only once all nodes have been
    // seen. Only references change, so the file keeps its size.
    for (std::size_t at = l.tree + l.nodeSize; at + l.nodeSize <= f.size(); at += l.nodeSize) {
        Set32(f, at, name);
        if (!(Get16(f, at + 4) & 2)) Set32(f, at + 10, block);
    }
    return f;
}

TEST(ResourceFile, SharedBlocksAndNamesCountEachTimeTheyAreHandedBack)
{
    // Two files on one small block: within the limits, each handed back whole.
    const std::string two = WriteResourceFile({{"a", std::string(1000, 'a')}, {"b", "b"}});
    const std::string shared = ShareLargestBlockAndName(two);
    std::vector<ResourceFileEntry> e;
    ASSERT_TRUE(CheckResourceFile(shared, &e));
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].data, std::string(1000, 'a'));
    EXPECT_EQ(e[1].data, e[0].data);
    ResourceFileLimits limits;
    // Unshared, the data comes to 1001 bytes plus two short paths, under 1500. Shared, the same
    // block is counted twice, giving 2000.
    limits.maxHandedBackBytes = 1500;
    EXPECT_TRUE(CheckResourceFile(two, nullptr, nullptr, limits));
    EXPECT_FALSE(CheckResourceFile(shared, nullptr, nullptr, limits));

    // 2,000 files on one block of 1 MiB, a file of 1.1 MB that would hand
    // back 2 GiB; and 1,000 files 60 folders down, every name one of 30,000
    // characters, an 80 kB file whose paths would take 1.8 GB.
    std::vector<ResourceWriterFile> wide = {{"big", std::string(1u << 20, 'x')}};
    for (int i = 0; i < 1999; ++i) wide.push_back({"f" + std::to_string(i), ""});
    // This file exists to supply the long name. The data here is all empty, so paths alone must
    // exceed the limit.
    std::vector<ResourceWriterFile> deep = {{std::string(30000, 'n'), ""}};
    std::string folders;
    // Sixty folders and the file make 61 levels, within the nesting limit, so depth can't be the
    // cause of the refusal. Each path then takes about 61 times 30,001 characters.
    for (int i = 0; i < 60; ++i) folders += "d/";
    for (int i = 0; i < 1000; ++i) deep.push_back({folders + std::to_string(i), ""});
    for (const auto& files : {wide, deep}) {
        const std::string f = ShareLargestBlockAndName(WriteResourceFile(files));
        EXPECT_LT(f.size(), 1200u * 1000);
        // Refused before the entries are asked for, which would take gigabytes.
        ASSERT_FALSE(CheckResourceFile(f));
        std::string why;
        EXPECT_FALSE(CheckResourceFile(f, &e, &why));
        // The exact text proves that this limit refused the file and not some other check.
        EXPECT_EQ(why, "more paths and data than the limits allow");
        // The list still held two entries from the shared file above, so this also shows that a
        // refused file leaves no old entries behind.
        EXPECT_TRUE(e.empty());
    }
}

TEST(ResourceFile, FoldersNestAtMost64Deep)
{
    // The depth counts the file as a level: nested(3) writes "d/d/f", two folders and the file.
    const auto nested = [](int depth) {
        std::string path;
        for (int i = 1; i < depth; ++i) path += "d/";
        return WriteResourceFile({{path + "f", "x"}});
    };
    std::vector<ResourceFileEntry> e;
    ASSERT_TRUE(CheckResourceFile(nested(64), &e));
    ASSERT_EQ(e.size(), 1u);
    // Each of the 63 folders adds "/d" and the file adds "/f", 128 characters in all.
    EXPECT_EQ(e[0].path.size(), 63u * 2 + 2);
    EXPECT_FALSE(CheckResourceFile(nested(65)));
}

} // namespace
