#include "kestrum/refptr.h"

#include <gtest/gtest.h>

#include "baselib/wbaseobject.h"

namespace VIDIZAVO {
namespace {

struct Object : WBaseObject {
    explicit Object(bool* pDeleted) : m_pDeleted(pDeleted) {}
    ~Object() override { *m_pDeleted = true; }
    bool* m_pDeleted;
};

int32_t CountOf(WBaseObject* pObject) {
    pObject->AddRef();
    return pObject->Release();
}

TEST(RefPtr, EachOwnerHoldsExactlyOneReference) {
    bool bDeleted = false;
    auto pFirst = RefPtr<Object>::Adopt(new Object(&bDeleted));
    Object* pObject = pFirst.Get();
    RefPtr<WBaseObject> pBase = pFirst;
    auto pShared = RefPtr<Object>::Share(pObject);
    EXPECT_EQ(CountOf(pObject), 3);

    const auto& pSame = pShared;
    pShared = pSame;
    EXPECT_EQ(CountOf(pObject), 3);
    pShared = std::move(pFirst);
    EXPECT_EQ(CountOf(pObject), 2);
    *pBase.Receive() = pShared.Detach();
    EXPECT_TRUE(pShared == nullptr);
    EXPECT_EQ(CountOf(pObject), 1);

    EXPECT_FALSE(bDeleted);
    pBase = nullptr;
    EXPECT_TRUE(bDeleted);
}

}  // namespace
}  // namespace VIDIZAVO
