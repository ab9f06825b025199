/*
 * Builds a folder tree out of slash-separated paths and writes it as one binary file whose blocks
 * refer to each other by offset. WriteResourceFile works in passes whose order matters: the nodes
 * are numbered first, then names and data are appended while each node notes its offsets, and the
 * tree records come last because they store both. ResourceLayoutOf reads the block offsets back
 * from the header.
 */
#include "resource_file_writer.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

namespace {

void Put32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}
void Put16(std::string& out, std::uint16_t v)
{
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
}
std::uint32_t Get32(const std::string& s, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Qt's hash of a resource name (ASCII names: one UTF-16 unit per byte).
std::uint32_t NameHash(const std::string& name)
{
    std::uint32_t h = 0;
    for (unsigned char c : name) {
        h = (h << 4) + c;
        // Folds the top four bits into bits 5 to 8 before they are cleared, so the hash stays
        // within 28 bits. "ab" gives 97, then 97 * 16 + 98 = 1650.
        h ^= (h & 0xF0000000u) >> 23;
        h &= 0x0FFFFFFFu;
    }
    return h;
}

// The raw pointers used while writing stay good because each folder owns its children; file points
// into the caller's vector.
struct TreeNode {
    std::string name;
    const ResourceWriterFile* file = nullptr;  // null: a folder
    std::map<std::string, std::unique_ptr<TreeNode>> children;
    std::uint32_t nameOffset = 0, dataOffset = 0, firstChild = 0;
};

std::string Compressed(const std::string& data, ResourceCompression compression)
{
    std::string out;
    if (compression == ResourceCompression::Zlib) {
        uLongf length = compressBound(data.size());
        std::string z(length, '\0');
        compress2(reinterpret_cast<Bytef*>(z.data()), &length, reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
        z.resize(length);
        // The zlib form carries the unpacked length in four bytes ahead of the stream; the zstd
        // form below has no such prefix.
        Put32(out, static_cast<std::uint32_t>(data.size()));
        out += z;
    } else {
        out.resize(ZSTD_compressBound(data.size()));
        out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
    }
    return out;
}

} // namespace

std::string WriteResourceFile(const std::vector<ResourceWriterFile>& files, int version, ResourceCompression compression)
{
    TreeNode root;
    for (const ResourceWriterFile& f : files) {
        TreeNode* at = &root;
        std::size_t from = 0;
        while (true) {
            const std::size_t slash = f.path.find('/', from);
            const std::string part = f.path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            auto& child = at->children[part];
            if (!child) {
                child = std::make_unique<TreeNode>();
                child->name = part;
            }
            at = child.get();
            if (slash == std::string::npos) break;
            from = slash + 1;
        }
        // When a path occurs twice, the later file replaces the earlier.
        at->file = &f;
    }

    // Node numbers breadth first, each folder's children together by hash.
    std::vector<TreeNode*> order{&root};
    // An index is used because the vector grows inside the loop. For a root with two children
    // firstChild is 1, and the first child's own children start at 3.
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::vector<TreeNode*> kids;
        for (auto& [name, child] : order[i]->children) kids.push_back(child.get());
        // The map hands over the names in order, and the stable sort keeps that order among equal
        // hashes.
        std::stable_sort(kids.begin(), kids.end(),
                         [](const TreeNode* a, const TreeNode* b) { return NameHash(a->name) < NameHash(b->name); });
        order[i]->firstChild = static_cast<std::uint32_t>(order.size());
        order.insert(order.end(), kids.begin(), kids.end());
    }

    std::string data, names;
    for (TreeNode* n : order) {
        if (n == &root) continue;
        n->nameOffset = static_cast<std::uint32_t>(names.size());
        Put16(names, static_cast<std::uint16_t>(n->name.size()));
        Put32(names, NameHash(n->name));
        for (unsigned char c : n->name) Put16(names, c);
        if (n->file) {
            // Counted from the start of the data block, and pointing at the length word, not the
            // content.
            n->dataOffset = static_cast<std::uint32_t>(data.size());
            const std::string bytes =
                compression == ResourceCompression::None ? n->file->data : Compressed(n->file->data, compression);
            Put32(data, static_cast<std::uint32_t>(bytes.size()));
            data += bytes;
        }
    }
    const std::uint16_t fileFlags = compression == ResourceCompression::Zlib ? 1 : compression == ResourceCompression::Zstd ? 4 : 0;
    std::string tree;
    // Folder and file records are both 14 bytes, 22 from version 2, so a node can be found from
    // its number alone.
    for (TreeNode* n : order) {
        Put32(tree, n->nameOffset);
        if (!n->file) {
            Put16(tree, 2);
            Put32(tree, static_cast<std::uint32_t>(n->children.size()));
            Put32(tree, n->firstChild);
        } else {
            Put16(tree, fileFlags);
            Put16(tree, 0);
            Put16(tree, 1);
            Put32(tree, n->dataOffset);
        }
        if (version >= 2) Put32(tree, 0), Put32(tree, 0);
    }

    const std::uint32_t header = version >= 3 ? 24 : 20;
    std::string out = "qres";
    Put32(out, static_cast<std::uint32_t>(version));
    // With version 3, 100 data bytes and 30 name bytes this gives tree 154; data starts at 24 and
    // names at 124.
    Put32(out, static_cast<std::uint32_t>(header + data.size() + names.size()));
    Put32(out, header);
    Put32(out, static_cast<std::uint32_t>(header + data.size()));
    if (version >= 3) Put32(out, fileFlags);
    return out + data + names + tree;
}

ResourceFileLayout ResourceLayoutOf(const std::string& file)
{
    ResourceFileLayout l;
    if (file.size() < 20) return l;
    l.tree = Get32(file, 8);
    l.data = Get32(file, 12);
    l.names = Get32(file, 16);
    l.nodeSize = Get32(file, 4) >= 2 ? 22 : 14;
    return l;
}
