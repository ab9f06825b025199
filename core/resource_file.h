// Qt's binary resource files (rcc --binary), the form skins come in. Qt
// mounts such a file and then trusts every offset in it, so a damaged skin
// would crash the program wherever Qt first reads it; CheckResourceFile reads
// the whole file first, without Qt, and a file it refuses is never mounted.
//
// The layout (all numbers big-endian):
//   header  "qres", version (1 to 3), tree offset, data offset, names offset,
//           and from version 3 the file's flags (which compressions it uses)
//   tree    nodes of 14 bytes (22 from version 2: a modification time
//           follows), node 0 the root folder:
//             name offset (4), flags (2: 1 zlib, 2 folder, 4 zstd), then for
//             a folder its child count (4) and first child's node number (4),
//             for a file its territory (2), language (2) and data offset (4)
//   names   length in UTF-16 units (2), hash (4), the UTF-16 name
//   data    size (4) and the bytes; zlib data is Qt's own form (the
//           uncompressed size in 4 bytes, then a zlib stream), zstd data one
//           or more zstd frames whose first names the uncompressed size
//
//   std::vector<ResourceFileEntry> files;
//   if (CheckResourceFile(bytes, &files)) ... // safe to mount
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A file of a resource file: its path from the root ("/Themes.ini",
// "/images/a.png", UTF-8) and its bytes, uncompressed.
struct ResourceFileEntry {
    std::string path;
    std::string data;
};

// Bounds on what a resource file may hold; a file past any of them is
// refused.
struct ResourceFileLimits {
    std::size_t maxFileBytes = 8u << 20;
    std::size_t maxEntryBytes = 8u << 20;       // one file, uncompressed
    std::size_t maxUncompressedBytes = 32u << 20; // every compressed file together
    // Every file's path and bytes together, as handed back: files that share
    // one data block or one name count each time, so a small file cannot ask
    // for more than this however its blocks are shared.
    std::size_t maxHandedBackBytes = 48u << 20;
    int maxDepth = 64;                            // folders within folders
};

// True when every part of the file lies inside it: the header's offsets, each
// node of the tree reached from the root exactly once (no loop, no node shared
// by two folders), every child range inside the tree, every name and every
// data block inside the file, no name that a path cannot name ("", ".", "..",
// or one holding "/" or NUL), no flags Qt does not know, every compressed
// file decompressing whole to the size it names, and the paths and bytes of
// all files together within the limits (the same verdict whether or not
// entries is given). entries
// (when given) receives the files in tree order; why (when given) a short
// reason for a refusal.
bool CheckResourceFile(std::string_view bytes, std::vector<ResourceFileEntry>* entries = nullptr,
                       std::string* why = nullptr, const ResourceFileLimits& limits = {});
