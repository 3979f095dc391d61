// The dBASE reader on arbitrary bytes: every record and field of whatever it accepts.
#include <memory>
#include <string_view>

#include "FuzzTargets.h"
#include "platform/Error.h"
#include "platform/localsql/DbfReader.h"

int tav::fuzz::Dbf(const std::uint8_t* data, std::size_t size) {
    using namespace tav::localsql;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        DbfReader r(std::make_unique<MemoryBytes>(bytes), "FUZZ.DBF");
        const int fields = static_cast<int>(r.Fields().size());
        for (const auto& f : r.Fields())
            Require(f.offset + f.length <= r.RecordLength(), "a field runs past the record");
        for (int pass = 0; pass < 2; ++pass) {
            std::size_t total = 0;
            while (r.Next()) {
                for (int i = 0; i < fields; ++i) total += r.FieldText(i).size() + r.FieldBytes(i).size();
                Require(r.RecordOffset() + r.RecordLength() <= size, "a record runs past the file");
            }
            (void)total;
            r.Rewind();
        }
        // The search's own scan, on each character field.
        for (int i = 0; i < fields; ++i) {
            if (r.Fields()[static_cast<std::size_t>(i)].type != 'C') continue;
            r.Rewind();
            while (r.NextEqual(i, "12")) Require(r.FieldBytes(i).substr(0, 2) == "12", "NextEqual stopped on another key");
        }
    } catch (const tav::Error&) {
    }
    return 0;
}

TAV_FUZZ_ENTRY(tav::fuzz::Dbf)
