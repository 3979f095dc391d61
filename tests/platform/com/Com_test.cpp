#include "platform/com/Com.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tav::com;

namespace {

constexpr IID IID_Other = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

// Counts its references; answers IUnknown only, and leaves rubbish in the slot when it refuses.
class FakeUnknown final : public IUnknown {
public:
    HRESULT TAV_COM_CALL QueryInterface(const IID& iid, void** object) override {
        if (iid == IID_IUnknown) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = reinterpret_cast<void*>(0x1);
        return E_NOINTERFACE;
    }
    std::uint32_t TAV_COM_CALL AddRef() override {
        ++addRefs;
        return ++refs;
    }
    std::uint32_t TAV_COM_CALL Release() override {
        ++releases;
        return --refs;
    }
    std::uint32_t refs = 1;
    int addRefs = 0;
    int releases = 0;
};

TEST(ComStatus, KnownStatusesHaveWordsAndOthersTheirNumber) {
    const std::pair<HRESULT, const char*> cases[] = {
        {REGDB_E_CLASSNOTREG, "class not registered (REGDB_E_CLASSNOTREG, 0x80040154)"},
        {CO_E_NOTINITIALIZED, "COM is not initialised on the calling thread (CO_E_NOTINITIALIZED, 0x800401F0)"},
        {static_cast<HRESULT>(0x80070002u), "the system cannot find the file (0x80070002)"},
        {static_cast<HRESULT>(0x8004D00Au), "status 0x8004D00A"},
        {S_OK, "status 0x00000000"},
    };
    for (const auto& [hr, text] : cases) EXPECT_EQ(StatusText(hr), text);
}

TEST(ComPtr, ReleasesItsReferenceOnceAndMovesWithoutCounting) {
    FakeUnknown fake;
    {
        auto p = ComPtr<IUnknown>::Attach(&fake);
        EXPECT_EQ(fake.refs, 1u);
        ComPtr<IUnknown> moved(std::move(p));
        EXPECT_FALSE(p);
        EXPECT_EQ(moved.get(), &fake);
        ComPtr<IUnknown> assigned;
        assigned = std::move(moved);
        EXPECT_EQ(fake.addRefs, 0);
        EXPECT_EQ(fake.releases, 0);
    }
    EXPECT_EQ(fake.refs, 0u);
    EXPECT_EQ(fake.releases, 1);
}

TEST(ComPtr, QueryInterfaceGivesAnOwnedReferenceAndNothingOnRefusal) {
    FakeUnknown fake;
    {
        auto p = ComPtr<IUnknown>::Attach(&fake);
        HRESULT hr = E_FAIL;
        auto same = p.As<IUnknown>(IID_IUnknown, &hr);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(same.get(), &fake);
        EXPECT_EQ(fake.refs, 2u);
        auto other = p.As<IUnknown>(IID_Other, &hr);
        EXPECT_EQ(hr, E_NOINTERFACE);
        EXPECT_FALSE(other);  // the rubbish in the slot is not taken for a reference
        p.reset();
        EXPECT_EQ(fake.refs, 1u);
        p.reset();
        EXPECT_EQ(fake.releases, 1);
    }
    EXPECT_EQ(fake.refs, 0u);
    EXPECT_EQ(fake.releases, 2);
}

TEST(Bstr, LengthStandsBeforeTheTextAndZeroAfterIt) {
    const char16_t text[] = u"Иван\0Петров";
    BSTR s = SysAllocStringLen(text, 11);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 11u);
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const char*>(s) - 4, 4);
    EXPECT_EQ(bytes, 22u);
    EXPECT_EQ(s[11], u'\0');
    EXPECT_EQ(std::u16string_view(s, 11), std::u16string_view(text, 11));
    SysFreeString(s);

    BSTR z = SysAllocString(u"PopReg");
    EXPECT_EQ(SysStringLen(z), 6u);
    SysFreeString(z);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);
}

TEST(Bstr, OwnerFreesWhatItHoldsBeforeTakingAnother) {
    Bstr b = MakeBstr(u"first");
    EXPECT_EQ(BstrView(b.get()), u"first");
    *b.put() = SysAllocString(u"second");
    EXPECT_EQ(BstrView(b.get()), u"second");
    Bstr moved(std::move(b));
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(BstrView(moved.get()), u"second");
    EXPECT_EQ(BstrView(nullptr), u"");
    Bstr empty = MakeBstr(u"");
    ASSERT_TRUE(empty);
    EXPECT_EQ(SysStringLen(empty.get()), 0u);
}

TEST(Guid, TextRoundTripAndMalformedTexts) {
    GUID g{};
    ASSERT_TRUE(GuidFromString("{b8b2b5d9-d4bb-458d-861f-1136d00291a7}", g));
    EXPECT_EQ(GuidToString(g), "{B8B2B5D9-D4BB-458D-861F-1136D00291A7}");
    EXPECT_EQ(g.Data1, 0xB8B2B5D9u);
    EXPECT_EQ(g.Data4[7], 0xA7);
    GUID bare{};
    ASSERT_TRUE(GuidFromString("B8B2B5D9-D4BB-458D-861F-1136D00291A7", bare));
    EXPECT_TRUE(bare == g);
    for (const char* bad : {"", "{B8B2B5D9-D4BB-458D-861F-1136D00291A7", "{B8B2B5D9-D4BB-458D-861F1-136D00291A7}",
                            "{G8B2B5D9-D4BB-458D-861F-1136D00291A7}", "{B8B2B5D9-D4BB-458D-861F-1136D00291A7}x"})
        EXPECT_FALSE(GuidFromString(bad, g)) << bad;
}

TEST(ComRuntime, UnknownProgIdAndClassAreFailingStatuses) {
    ComApartment apartment;
    CLSID clsid{};
    EXPECT_TRUE(Failed(CLSIDFromProgID(u"TavSearch.NoSuchClass", &clsid)));
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CoCreateInstance(IID_Other, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

}  // namespace
