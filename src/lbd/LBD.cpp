#include "lbd/LBD.h"

#include <array>
#include <chrono>

#include "platform/Error.h"
#include "platform/os/CodePages.h"
#include "platform/os/Cp1251Literal.h"

using namespace tav::literals;

namespace tav::lbd {
namespace {

// The server's value names in the order they are asked for; each fills a text or a date.
struct ValueSlot {
    const char16_t* name;
    std::string TPersonInfo::* text;
    double TPersonInfo::* date;
};

using P = TPersonInfo;
const std::array<ValueSlot, 29> Values = {{
    {u"FirstName", &P::FirstName, nullptr},
    {u"MiddleName", &P::MiddleName, nullptr},
    {u"LastName", &P::LastName, nullptr},
    {u"PAddrDistrict", &P::PAddrDistrict, nullptr},
    {u"PAddrMunicipality", &P::PAddrMunicipality, nullptr},
    {u"PAddrPopulatedPlace", &P::PAddrPopulatedPlace, nullptr},
    {u"PAddrStreet", &P::PAddrStreet, nullptr},
    {u"PAddrNumber", &P::PAddrNumber, nullptr},
    {u"PAddrEntrance", &P::PAddrEntrance, nullptr},
    {u"PAddrFloor", &P::PAddrFloor, nullptr},
    {u"PAddrAppartment", &P::PAddrAppartment, nullptr},
    {u"PAddrDate", nullptr, &P::PAddrDate},
    {u"CAddrDistrict", &P::CAddrDistrict, nullptr},
    {u"CAddrMunicipality", &P::CAddrMunicipality, nullptr},
    {u"CAddrPopulatedPlace", &P::CAddrPopulatedPlace, nullptr},
    {u"CAddrStreet", &P::CAddrStreet, nullptr},
    {u"CAddrNumber", &P::CAddrNumber, nullptr},
    {u"CAddrEntrance", &P::CAddrEntrance, nullptr},
    {u"CAddrFloor", &P::CAddrFloor, nullptr},
    {u"CAddrAppartment", &P::CAddrAppartment, nullptr},
    {u"CAddrDate", nullptr, &P::CAddrDate},
    {u"Sitizenship", &P::Sitizenship, nullptr},
    {u"Sitizenship2", &P::Sitizenship2, nullptr},
    {u"IdDocNumber", &P::IdDocNumber, nullptr},
    {u"IdDocDate", nullptr, &P::IdDocDate},
    {u"IdDocRPU", &P::IdDocRPU, nullptr},
    {u"IdDocRDVR", &P::IdDocRDVR, nullptr},
    {u"IdDocPopulatedPlace", &P::IdDocPopulatedPlace, nullptr},
    {u"BAddrPopulatedPlace", &P::BAddrPopulatedPlace, nullptr},
}};

// Only decimal digits count; a sign or a blank makes the text unreadable.
bool ToNumber(const std::string& text, std::size_t from, std::size_t count, int& out) {
    out = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

TPersonInfo::TPersonInfo() noexcept {
    auto failed = [this](const char* call, const std::string& why) {
        try {
            ConnectFailure = std::string(call) + ": " + why;
        } catch (...) {
        }
    };
    try {
        com::CLSID registered{};
        // The lookup only tells that some server is registered; the object is always the fixed class.
        const com::HRESULT hr = com::CLSIDFromProgID(PersonInfoProgId, &registered);
        if (hr != com::S_OK) {
            failed("CLSIDFromProgID PopReg.PersonInfo", com::StatusText(hr));
            return;
        }
        Server = CoPersonInfo::Create();
    } catch (const ComError& e) {
        Server.reset();
        failed(e.what(), com::StatusText(e.hresult()));
    } catch (const std::exception& e) {
        Server.reset();
        failed("PopReg.PersonInfo", e.what());
    } catch (...) {
        Server.reset();
        failed("PopReg.PersonInfo", "unknown error");
    }
}

bool TPersonInfo::LoadPerson(const std::string& personalNumber) {
    if (!Server) throw Error(std::string(u8"НЯМА ВРЪЗКА С ЛБД!"_cp));
    const com::Bstr number = com::MakeBstr(os::Cp1251ToUtf16(personalNumber));
    FindStatus = Server->Find(number.get());
    if (FindStatus != com::S_OK) return false;
    for (const ValueSlot& slot : Values) {
        const com::Bstr name = com::MakeBstr(slot.name);
        com::Bstr value;
        Server->GetValue(name.get(), value.put());
        std::string text = os::Utf16ToCp1251(com::BstrView(value.get()));
        if (slot.text != nullptr)
            this->*slot.text = std::move(text);
        else
            this->*slot.date = ParseYMD(text);
    }
    return true;
}

double TPersonInfo::ParseYMD(const std::string& text) {
    if (text.size() != 8) return 0;
    int y = 0, m = 0, d = 0;
    if (!ToNumber(text, 0, 4, y) || !ToNumber(text, 4, 2, m) || !ToNumber(text, 6, 2, d)) return 0;
    if (y < 1 || m < 1 || m > 12) return 0;
    using namespace std::chrono;
    const year_month_day date{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    if (!date.ok()) return 0;
    constexpr sys_days Epoch = year{1899} / December / 30;
    return static_cast<double>((sys_days{date} - Epoch).count());
}

}  // namespace tav::lbd
