#include "sources/SearchLBD.h"

#include "lbd/LBD.h"
#include "platform/os/Cp1251Literal.h"
#include "sources/strAndcode.h"

using namespace tav::literals;

namespace tav::sources {
namespace {

std::string Address(const lbd::TPersonInfo& p) {
    std::string address;
    if (!p.PAddrStreet.empty()) address += p.PAddrStreet;
    if (!p.PAddrNumber.empty()) address.append(u8" № "_cp).append(p.PAddrNumber);
    if (!p.PAddrEntrance.empty()) address.append(u8" вх. "_cp).append(p.PAddrEntrance);
    // The first letter is a Latin "a", as the register's users have always seen it.
    if (!p.PAddrAppartment.empty()) address.append(u8" aп. "_cp).append(p.PAddrAppartment);
    return address;
}

}  // namespace

bool SearchLBD(const char* number, record::AllBuffers buffers, record::ResultTable* table, const SearchContext& context) {
    bool result = false;
    try {
        lbd::TPersonInfo client;
        if (!client.IsConnected()) {
            if (context.setStatus) context.setStatus(std::string(u8"Няма връзка с ЛБД!"_cp));
            return false;
        }
        result = client.LoadPerson(number != nullptr ? number : "");
        if (!result) return false;

        const std::string address = Address(client);
        const std::string name = FormatText("%s %s %s", {client.FirstName, client.MiddleName, client.LastName});
        const std::string issued = FormatDMY(client.IdDocDate);

        if (table != nullptr && table->Active()) {
            table->Append();
            table->SetFieldText("COR_NAME", name);
            table->SetFieldText("COR_CITY", client.PAddrPopulatedPlace);
            table->SetFieldText("COR_ADDR", address);
            table->SetFieldText("COR_PASPDATA", client.IdDocNumber);
            table->SetFieldText("APPID", record::SourceLabel(2));
            table->SetFieldText("CORLKDATE", issued);
            table->SetFieldText("CORLKOBL", client.IdDocRDVR);
            table->Post();
        }

        using namespace record;
        const std::string_view texts[BufferCount] = {
            name, client.PAddrPopulatedPlace, address, "", "", "", client.IdDocNumber, "", "", issued,
            client.IdDocRDVR};
        for (std::size_t f = 0; f < BufferCount; ++f) CopyToBuffer(buffers[f], texts[f], f);
    } catch (...) {
        // The register's errors are never shown or logged; what was written stays written.
    }
    return result;
}

}  // namespace tav::sources
