/*
 * Parses a PE32 file from a copy in memory, without loading it as a module. Bytes supplies
 * bounds-checked little-endian reads, and ReadPeImage follows the headers to the section table and
 * from there to the export and import directories. These refer to their data by addresses in the
 * loaded image, which the section list turns into file offsets before reading. Malformed input
 * ends in std::runtime_error.
 */
#include "PeImage.h"

#include <stdexcept>

#include "support/TestSupport.h"

namespace tavtest {
namespace {

class Bytes {
public:
    explicit Bytes(std::string data) : data_(std::move(data)) {}
    std::uint32_t U16(std::size_t at) const { return Byte(at) | Byte(at + 1) << 8; }
    std::uint32_t U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }
    // Text without a closing zero ends in the exception from Byte.
    std::string Text(std::size_t at) const {
        std::string s;
        while (Byte(at) != 0) s += static_cast<char>(Byte(at++));
        return s;
    }
    std::size_t size() const { return data_.size(); }

private:
    std::uint32_t Byte(std::size_t at) const {
        if (at >= data_.size()) throw std::runtime_error("read past the end of the file at " + std::to_string(at));
        // Without the cast, a byte such as 0x90 could be sign-extended to 0xFFFFFF90.
        return static_cast<unsigned char>(data_[at]);
    }
    std::string data_;
};

struct Section {
    std::uint32_t rva, size, fileOffset;
};

}  // namespace

PeImage ReadPeImage(const std::filesystem::path& file) {
    Bytes b(ReadFile(file));
    if (b.U16(0) != 0x5A4D) throw std::runtime_error("no MZ header");
    const std::size_t pe = b.U32(0x3C);
    if (b.U32(pe) != 0x00004550) throw std::runtime_error("no PE signature");
    PeImage image;
    const std::size_t coff = pe + 4;
    image.machine = static_cast<std::uint16_t>(b.U16(coff));
    const std::uint32_t sectionCount = b.U16(coff + 2);
    const std::uint32_t optionalSize = b.U16(coff + 16);
    image.isDll = (b.U16(coff + 18) & 0x2000) != 0;
    const std::size_t optional = coff + 20;
    // A 64-bit image has another layout here, so the offsets 92 and 96 would not hold.
    if (b.U16(optional) != 0x10B) throw std::runtime_error("not a PE32 optional header");
    const std::uint32_t directoryCount = b.U32(optional + 92);
    const std::size_t directories = optional + 96;

    std::vector<Section> sections;
    const std::size_t table = optional + optionalSize;
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        const std::size_t s = table + i * 40;
        const std::uint32_t virtualSize = b.U32(s + 8), rawSize = b.U32(s + 16);
        sections.push_back({b.U32(s + 12), virtualSize > rawSize ? virtualSize : rawSize, b.U32(s + 20)});
    }
    // For a section at 0x2000 stored at file offset 0x600, address 0x2010 gives 0x610.
    auto offset = [&](std::uint32_t rva) -> std::size_t {
        for (const auto& s : sections)
            if (rva >= s.rva && rva < s.rva + s.size) return s.fileOffset + (rva - s.rva);
        throw std::runtime_error("address " + std::to_string(rva) + " lies in no section");
    };

    if (directoryCount > 0 && b.U32(directories) != 0) {
        const std::size_t e = offset(b.U32(directories));
        image.exportModuleName = b.Text(offset(b.U32(e + 12)));
        const std::uint32_t base = b.U32(e + 16);
        image.exportedFunctions = b.U32(e + 20);
        const std::uint32_t names = b.U32(e + 24);
        const std::size_t nameTable = offset(b.U32(e + 32));
        const std::size_t ordinalTable = offset(b.U32(e + 36));
        // The two tables run in parallel. The stored ordinals are relative to base: with base 1,
        // an entry of 2 means ordinal 3. Functions without a name appear only in
        // exportedFunctions.
        for (std::uint32_t i = 0; i < names; ++i)
            image.exports.push_back({b.Text(offset(b.U32(nameTable + 4 * i))), base + b.U16(ordinalTable + 2 * i)});
    }
    if (directoryCount > 1 && b.U32(directories + 8) != 0) {
        // Import descriptors of 20 bytes, closed by an all-zero one.
        for (std::size_t d = offset(b.U32(directories + 8));; d += 20) {
            const std::uint32_t nameRva = b.U32(d + 12);
            if (nameRva == 0 && b.U32(d + 16) == 0) break;
            image.imports.push_back(b.Text(offset(nameRva)));
        }
    }
    return image;
}

}  // namespace tavtest
