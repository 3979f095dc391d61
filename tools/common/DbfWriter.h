#pragma once
// Writes small dBASE III tables with character fields: the sample taxes register of the demo,
// and the registers the tests and benchmarks make.
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavtools {

struct DbfField {
    std::string name;  // at most 10 characters
    std::uint8_t length;
};

class DbfWriter {
public:
    // Creates the file; the header's record count is written when the writer is closed.
    DbfWriter(const std::string& path, std::vector<DbfField> fields, std::uint8_t languageDriver = 0xC9)
        : fields_(std::move(fields)) {
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) throw std::runtime_error("cannot create " + path);
        recordLength_ = 1;
        for (const auto& f : fields_) recordLength_ += f.length;
        headerLength_ = static_cast<std::uint16_t>(32 + 32 * fields_.size() + 1);
        WriteHeader(languageDriver);
    }
    ~DbfWriter() { Close(); }
    DbfWriter(const DbfWriter&) = delete;
    DbfWriter& operator=(const DbfWriter&) = delete;

    // Values in field order, Windows-1251 bytes, padded with blanks or cut to the field's length.
    void Add(const std::vector<std::string>& values, bool deleted = false) {
        std::string rec(recordLength_, ' ');
        rec[0] = deleted ? '*' : ' ';
        std::size_t pos = 1;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const std::string v = i < values.size() ? values[i] : std::string();
            rec.replace(pos, v.size() < fields_[i].length ? v.size() : fields_[i].length, v.substr(0, fields_[i].length));
            pos += fields_[i].length;
        }
        std::fwrite(rec.data(), 1, rec.size(), file_);
        ++count_;
    }

    void Close(bool endMarker = true) {
        if (file_ == nullptr) return;
        if (endMarker) std::fputc(0x1A, file_);
        std::fseek(file_, 4, SEEK_SET);
        unsigned char n[4] = {static_cast<unsigned char>(count_), static_cast<unsigned char>(count_ >> 8),
                              static_cast<unsigned char>(count_ >> 16), static_cast<unsigned char>(count_ >> 24)};
        std::fwrite(n, 1, 4, file_);
        std::fclose(file_);
        file_ = nullptr;
    }

private:
    void WriteHeader(std::uint8_t languageDriver) {
        unsigned char h[32] = {0x03, 126, 12, 22};  // dBASE III, last update 2026-12-22
        h[8] = static_cast<unsigned char>(headerLength_ & 0xFF);
        h[9] = static_cast<unsigned char>(headerLength_ >> 8);
        h[10] = static_cast<unsigned char>(recordLength_ & 0xFF);
        h[11] = static_cast<unsigned char>(recordLength_ >> 8);
        h[29] = languageDriver;
        std::fwrite(h, 1, 32, file_);
        for (const auto& f : fields_) {
            unsigned char d[32] = {};
            for (std::size_t i = 0; i < f.name.size() && i < 10; ++i) d[i] = static_cast<unsigned char>(f.name[i]);
            d[11] = 'C';
            d[16] = f.length;
            std::fwrite(d, 1, 32, file_);
        }
        std::fputc(0x0D, file_);
    }

    std::vector<DbfField> fields_;
    std::FILE* file_ = nullptr;
    std::uint16_t recordLength_ = 0;
    std::uint16_t headerLength_ = 0;
    std::uint32_t count_ = 0;
};

}  // namespace tavtools
