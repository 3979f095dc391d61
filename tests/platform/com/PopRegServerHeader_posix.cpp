#include <gtest/gtest.h>

#include "TavPopRegServer.h"
#include "platform/com/Com.h"

namespace {

// A text a server allocates with the header's allocator is read and freed by the library, and
// the other way round: one block layout, one allocator.
TEST(PopRegServerHeader, BstrsCrossBetweenTheHeaderAndTheLibrary) {
    const std::u16string texts[] = {u"", u"Иван", std::u16string(5000, u'я')};
    for (const auto& text : texts) {
        TavBSTR fromServer = TavSysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
        ASSERT_NE(fromServer, nullptr);
        EXPECT_EQ(tav::com::BstrView(reinterpret_cast<tav::com::BSTR>(fromServer)), text);
        EXPECT_EQ(fromServer[text.size()], 0);
        tav::com::SysFreeString(reinterpret_cast<tav::com::BSTR>(fromServer));

        tav::com::BSTR fromLibrary = tav::com::SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
        ASSERT_NE(fromLibrary, nullptr);
        EXPECT_EQ(TavSysStringLen(reinterpret_cast<TavBSTR>(fromLibrary)), text.size());
        TavSysFreeString(reinterpret_cast<TavBSTR>(fromLibrary));
    }
    EXPECT_EQ(TavSysStringLen(nullptr), 0u);
    EXPECT_EQ(TavSysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

}  // namespace
