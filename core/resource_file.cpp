/*
 * Validates a binary resource archive held in memory and, when asked, unpacks its files into a
 * list of paths and contents. CheckResourceFile runs one CResourceReader: Read checks the header
 * and its offsets, Walk goes through the node tree from the root, and Name and File check each
 * node's name and data, with Zlib or Zstd unpacking. Without an entry list the same checks,
 * charges and decompression still run, so the verdict does not depend on whether the contents are
 * wanted. The first failure stores its reason through Fail, and false travels back up the calls.
 */
#include "resource_file.h"

#include <zlib.h>
#include <zstd.h>

#include <utility>

namespace {

constexpr std::uint16_t kCompressedZlib = 0x01;
constexpr std::uint16_t kFolder = 0x02;
constexpr std::uint16_t kCompressedZstd = 0x04;

// Built byte by byte, so it works at any alignment and on any host byte order; the caller must
// already know that four bytes are readable.
std::uint32_t Be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t Be16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Expects a code point up to 0x10FFFF that is no surrogate, which NameText ensures. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A UTF-16 big-endian name as UTF-8; a lone surrogate becomes U+FFFD.
std::string NameText(const unsigned char* p, std::size_t units)
{
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t c = Be16(p + 2 * i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            const std::uint32_t low = Be16(p + 2 * (i + 1));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        AppendUtf8(out, c);
    }
    return out;
}

// Keeps a pointer to the caller's bytes and a reference to the limits, so both must outlive the
// reader. The charge counters are not reset, so one reader serves one Read.
class CResourceReader {
public:
    CResourceReader(std::string_view bytes, const ResourceFileLimits& limits, std::vector<ResourceFileEntry>* entries)
        : m_p(reinterpret_cast<const unsigned char*>(bytes.data())), m_size(bytes.size()), m_limits(limits),
          m_entries(entries)
    {
    }

    bool Read()
    {
        if (m_size > m_limits.maxFileBytes) return Fail("the file is too large");
        // The size test comes first, so the fixed 20 bytes are known to exist before any of them
        // is read.
        if (m_size < 20 || Be32(m_p) != Be32(reinterpret_cast<const unsigned char*>("qres")))
            return Fail("no resource header");
        const std::uint32_t version = Be32(m_p + 4);
        if (version < 1 || version > 3) return Fail("an unknown version");
        // Version 3 adds a four-byte flags field at offset 20.
        const std::size_t header = version >= 3 ? 24 : 20;
        if (m_size < header) return Fail("a short header");
        m_tree = Be32(m_p + 8);
        m_data = Be32(m_p + 12);
        m_names = Be32(m_p + 16);
        if (version >= 3 && (Be32(m_p + 20) & ~std::uint32_t(kCompressedZlib | kCompressedZstd)) != 0)
            return Fail("unknown file flags");
        // Each offset must be strictly below the size, which also keeps the subtraction for
        // m_nodeCount from wrapping.
        if (m_tree >= m_size || m_data >= m_size || m_names >= m_size) return Fail("an offset outside the file");
        // A record holds the name offset at 0 and the flags at 4; a folder has its child count at
        // 6 and first child at 10, a file its data offset at 10. The eight extra bytes from
        // version 2 on are stepped over unread.
        m_nodeSize = version >= 2 ? 22 : 14;
        // An upper bound, since other sections may follow the tree; rounding down keeps each index
        // below it a whole record inside the file. With 100 bytes left and 22-byte records it is
        // 4.
        m_nodeCount = (m_size - m_tree) / m_nodeSize;
        if (m_nodeCount == 0) return Fail("no root");
        return Walk();
    }

    const std::string& Why() const { return m_why; }

private:
    bool Fail(const char* why)
    {
        m_why = why;
        return false;
    }
    const unsigned char* Node(std::size_t n) const { return m_p + m_tree + n * m_nodeSize; }
    // True when [offset, offset + length) lies inside the file.
    bool Inside(std::uint64_t offset, std::uint64_t length) const
    {
        // Testing offset first keeps the subtraction from wrapping, and no sum is formed that
        // could overflow.
        return offset <= m_size && length <= m_size - offset;
    }

    // The tree from its root, each node once.
    bool Walk()
    {
        if (Be16(Node(0) + 4) != kFolder) return Fail("the root is no folder");
        // Nodes are marked when pushed, not when popped, so loops and shared children are refused
        // at once and the stack cannot outgrow the node count.
        std::vector<bool> seen(m_nodeCount, false);
        seen[0] = true;
        struct Item {
            std::size_t node;
            std::string path;      // built only when the entries are wanted
            std::size_t pathBytes; // its length either way
            int depth;
        };
        std::vector<Item> stack{{0, std::string(), 0, 0}};
        while (!stack.empty()) {
            Item item = std::move(stack.back());
            stack.pop_back();
            const unsigned char* node = Node(item.node);
            const std::uint16_t flags = Be16(node + 4);
            if (flags & kFolder) {
                if (flags != kFolder) return Fail("a folder with compression flags");
                // The root has depth 0: with maxDepth 1 it may hold files, but even an empty
                // folder inside it fails.
                if (item.depth >= m_limits.maxDepth) return Fail("folders nested too deep");
                const std::uint32_t count = Be32(node + 6);
                const std::uint32_t first = Be32(node + 10);
                if (count > 0x7FFFFFFF || first > 0x7FFFFFFF || std::uint64_t(first) + count > m_nodeCount)
                    return Fail("children outside the tree");
                // Pushed last to first so that the files come in tree order.
                for (std::uint32_t i = count; i-- > 0;) {
                    const std::size_t child = first + i;
                    if (seen[child]) return Fail("a node reached twice");
                    seen[child] = true;
                    std::string name;
                    if (!Name(child, &name)) return false;
                    // Every path is charged as it is made: a long name many
                    // nodes share makes long paths without a long file.
                    const std::size_t pathBytes = item.pathBytes + 1 + name.size();
                    // For "/a/bc" the folder is charged 0 + 1 + 1 = 2 bytes and the file 2 + 1 + 2
                    // = 5.
                    if (!HandBack(pathBytes)) return false;
                    stack.push_back({child, m_entries ? item.path + "/" + name : std::string(), pathBytes, item.depth + 1});
                }
            } else {
                if (flags & ~std::uint16_t(kCompressedZlib | kCompressedZstd)) return Fail("unknown node flags");
                if (!File(item.node, flags, std::move(item.path))) return false;
            }
        }
        return true;
    }

    bool Name(std::size_t n, std::string* text)
    {
        // Added in 64 bits, as two 32-bit offsets could wrap back into the file.
        const std::uint64_t at = std::uint64_t(m_names) + Be32(Node(n));
        // A two-byte length in UTF-16 units, then four bytes that are skipped, then the text.
        if (!Inside(at, 6)) return Fail("a name outside the file");
        const std::size_t units = Be16(m_p + at);
        if (!Inside(at + 6, 2 * std::uint64_t(units))) return Fail("a name outside the file");
        // Names a path cannot reach, which would lead a walk through the
        // folders round in circles: "", ".", "..", and any with "/" or NUL.
        const unsigned char* name = m_p + at + 6;
        const auto unit = [&](std::size_t i) { return Be16(name + 2 * i); };
        if (units == 0 || (units <= 2 && unit(0) == '.' && (units == 1 || unit(1) == '.')))
            return Fail("an empty name, \".\" or \"..\"");
        for (std::size_t i = 0; i < units; ++i)
            if (unit(i) == '/' || unit(i) == 0) return Fail("a name with \"/\" or NUL");
        if (text) *text = NameText(name, units);
        return true;
    }

    bool File(std::size_t n, std::uint16_t flags, std::string path)
    {
        const std::uint64_t at = std::uint64_t(m_data) + Be32(Node(n) + 10);
        if (!Inside(at, 4)) return Fail("data outside the file");
        const std::uint32_t size = Be32(m_p + at);
        if (size > 0x7FFFFFFF || !Inside(at + 4, size)) return Fail("data outside the file");
        const unsigned char* data = m_p + at + 4;
        std::string bytes;
        if (flags == (kCompressedZlib | kCompressedZstd)) return Fail("two compressions at once");
        if (flags == kCompressedZlib) {
            if (!Zlib(data, size, bytes)) return false;
        } else if (flags == kCompressedZstd) {
            if (!Zstd(data, size, bytes)) return false;
        } else {
            // Plain data is handed back as a copy: files sharing one block
            // cost its size each time.
            if (!HandBack(size)) return false;
            if (m_entries) bytes.assign(reinterpret_cast<const char*>(data), size);
        }
        if (m_entries) m_entries->push_back({std::move(path), std::move(bytes)});
        return true;
    }

    // Room for one more uncompressed file of this size, both to decompress
    // and to hand back.
    bool Budget(std::uint64_t size)
    {
        // The running total stays within its limit, so the subtraction cannot wrap. Callers ask
        // before resizing their buffer, so a false size in the data fails here without a large
        // allocation.
        if (size > m_limits.maxEntryBytes || size > m_limits.maxUncompressedBytes - m_uncompressed)
            return Fail("a compressed file too large");
        if (!HandBack(size)) return false;
        m_uncompressed += size;
        return true;
    }

    // Room for this many more bytes of paths and files handed back.
    bool HandBack(std::uint64_t size)
    {
        if (size > m_limits.maxHandedBackBytes - m_handedBack) return Fail("more paths and data than the limits allow");
        m_handedBack += size;
        return true;
    }

    bool Zlib(const unsigned char* data, std::uint32_t size, std::string& out)
    {
        // The unpacked size precedes the stream; this test also keeps size - 4 from wrapping.
        if (size < 4) return Fail("zlib data without its size");
        const std::uint32_t expected = Be32(data);
        if (!Budget(expected)) return false;
        out.resize(expected);
        // Passed in as the room available and set by uncompress to the bytes written, so a stream
        // shorter than announced is caught below.
        uLongf length = expected;
        const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &length, data + 4, size - 4);
        if (rc != Z_OK || length != expected) return Fail("zlib data that does not decompress");
        return true;
    }

    bool Zstd(const unsigned char* data, std::uint32_t size, std::string& out)
    {
        // A zstd frame may omit its content size; such a frame is refused because the buffer is
        // sized from it.
        const unsigned long long expected = ZSTD_getFrameContentSize(data, size);
        if (expected == ZSTD_CONTENTSIZE_UNKNOWN || expected == ZSTD_CONTENTSIZE_ERROR)
            return Fail("zstd data without its size");
        if (!Budget(expected)) return false;
        out.resize(static_cast<std::size_t>(expected));
        const std::size_t rc = ZSTD_decompress(out.data(), out.size(), data, size);
        if (ZSTD_isError(rc) || rc != expected) return Fail("zstd data that does not decompress");
        return true;
    }

    const unsigned char* m_p;
    std::size_t m_size;
    const ResourceFileLimits& m_limits;
    std::vector<ResourceFileEntry>* m_entries;
    std::uint32_t m_tree = 0, m_data = 0, m_names = 0;
    std::size_t m_nodeSize = 14, m_nodeCount = 0;
    // Counts decompressed output only, while m_handedBack counts paths, plain data and
    // decompressed data. A plain 100-byte file at "/a" adds 0 here and 102 there.
    std::uint64_t m_uncompressed = 0;
    std::uint64_t m_handedBack = 0;
    std::string m_why;
};

} // namespace

bool CheckResourceFile(std::string_view bytes, std::vector<ResourceFileEntry>* entries, std::string* why,
                       const ResourceFileLimits& limits)
{
    // Filled apart from the caller's list, which is replaced on success and emptied on failure, so
    // a partial result is not seen.
    std::vector<ResourceFileEntry> read;
    CResourceReader reader(bytes, limits, entries ? &read : nullptr);
    const bool ok = reader.Read();
    if (why) *why = ok ? std::string() : reader.Why();
    if (entries) *entries = ok ? std::move(read) : std::vector<ResourceFileEntry>();
    return ok;
}
