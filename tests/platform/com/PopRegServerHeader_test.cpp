// The public header for register server writers against the COM layer the library speaks: the
// same identifiers and codes, the same GUID layout, and a server written in C on the header's
// vtables called through the library's own C++ interface.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "TavPopRegServer.h"
#include "lbd/PersInfoLib_TLB.h"
#include "platform/com/Com.h"

namespace {

using namespace tav::com;

template <class A, class B>
bool SameBytes(const A& a, const B& b) {
    static_assert(sizeof(A) == sizeof(B));
    return std::memcmp(&a, &b, sizeof(A)) == 0;
}

TEST(PopRegServerHeader, IdentifiersAndCodesAreTheLibrarys) {
    static_assert(sizeof(TavGUID) == 16 && offsetof(TavGUID, Data4) == offsetof(GUID, Data4));
    static_assert(sizeof(TavHRESULT) == sizeof(HRESULT) && sizeof(TavOLECHAR) == sizeof(char16_t));
    EXPECT_TRUE(SameBytes(TAV_IID_IUnknown, IID_IUnknown));
    EXPECT_TRUE(SameBytes(TAV_IID_IClassFactory, IID_IClassFactory));
    EXPECT_TRUE(SameBytes(TAV_IID_IPersonInfo, tav::lbd::IID_IPersonInfo));
    EXPECT_TRUE(SameBytes(TAV_CLSID_PersonInfo, tav::lbd::CLASS_PersonInfo));
    EXPECT_EQ(std::u16string(u"" TAV_PROGID_PersonInfo), tav::lbd::PersonInfoProgId);
    const std::pair<TavHRESULT, HRESULT> codes[] = {
        {TAV_S_OK, S_OK}, {TAV_S_FALSE, S_FALSE}, {TAV_E_NOINTERFACE, E_NOINTERFACE}, {TAV_E_POINTER, E_POINTER},
        {TAV_E_FAIL, E_FAIL}, {TAV_E_UNEXPECTED, E_UNEXPECTED}, {TAV_E_OUTOFMEMORY, E_OUTOFMEMORY},
        {TAV_E_INVALIDARG, E_INVALIDARG}, {TAV_CLASS_E_NOAGGREGATION, CLASS_E_NOAGGREGATION},
        {TAV_CLASS_E_CLASSNOTAVAILABLE, CLASS_E_CLASSNOTAVAILABLE}, {TAV_SELFREG_E_CLASS, SELFREG_E_CLASS}};
    for (const auto& [header, library] : codes) EXPECT_EQ(header, library);
}

// An IPersonInfo object as a C server builds it: a struct whose first member is the vtable.
struct CPerson {
    const TavIPersonInfoVtbl* lpVtbl;
    uint32_t refs;
    TavBSTR lastNumber;
    TavBSTR lastName;
    CPerson* self;
};

TavHRESULT TAVCOM_CALL CQuery(TavIPersonInfo* self, const TavGUID* iid, void** object) {
    *object = TavIsEqualGUID(iid, &TAV_IID_IPersonInfo) || TavIsEqualGUID(iid, &TAV_IID_IUnknown) ? self : nullptr;
    if (*object == nullptr) return TAV_E_NOINTERFACE;
    ++reinterpret_cast<CPerson*>(self)->refs;
    return TAV_S_OK;
}
uint32_t TAVCOM_CALL CAddRef(TavIPersonInfo* self) { return ++reinterpret_cast<CPerson*>(self)->refs; }
uint32_t TAVCOM_CALL CRelease(TavIPersonInfo* self) { return --reinterpret_cast<CPerson*>(self)->refs; }
TavHRESULT TAVCOM_CALL CFind(TavIPersonInfo* self, TavBSTR number) {
    auto* p = reinterpret_cast<CPerson*>(self);
    p->self = p;
    p->lastNumber = number;
    return TAV_S_OK;
}
TavHRESULT TAVCOM_CALL CGetValue(TavIPersonInfo* self, TavBSTR name, TavBSTR* value) {
    reinterpret_cast<CPerson*>(self)->lastName = name;
    *value = nullptr;
    return TAV_S_FALSE;
}
const TavIPersonInfoVtbl CPersonVtbl = {CQuery, CAddRef, CRelease, CFind, CGetValue};

struct Calls {
    HRESULT find, getValue, query, foreignQuery;
    std::uint32_t addRef, release;
    void* queried;
    BSTR out;
};

// A C object carries no C++ type information, which UBSan's vptr check looks for; the calls
// themselves go through the table as for any server.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
Calls CallThroughTheLibrarysInterface(CPerson& person, BSTR number, BSTR name) {
    auto* cpp = reinterpret_cast<tav::lbd::IPersonInfo*>(&person);
    Calls c{};
    c.find = cpp->Find(number);
    c.getValue = cpp->GetValue(name, &c.out);
    c.query = cpp->QueryInterface(tav::lbd::IID_IPersonInfo, &c.queried);
    c.addRef = cpp->AddRef();
    c.release = cpp->Release();
    void* none = nullptr;
    c.foreignQuery = cpp->QueryInterface(IID_IClassFactory, &none);
    return c;
}

TEST(PopRegServerHeader, ACServerOnTheHeaderIsCalledThroughTheLibrarysInterface) {
    CPerson person{&CPersonVtbl, 1, nullptr, nullptr, nullptr};
    Bstr number = MakeBstr(u"8001015555"), name = MakeBstr(u"FirstName");
    const Calls c = CallThroughTheLibrarysInterface(person, number.get(), name.get());
    EXPECT_EQ(c.find, S_OK);
    EXPECT_EQ(person.self, &person);
    EXPECT_EQ(person.lastNumber, number.get());
    EXPECT_EQ(c.getValue, S_FALSE);
    EXPECT_EQ(c.out, nullptr);
    EXPECT_EQ(person.lastName, name.get());
    EXPECT_EQ(c.query, S_OK);
    EXPECT_EQ(c.queried, &person);
    EXPECT_EQ(c.addRef, 3u);
    EXPECT_EQ(c.release, 2u);
    EXPECT_EQ(c.foreignQuery, E_NOINTERFACE);
}

}  // namespace
