/*
 * Checks that the framework's own class table lists just its object's class, and that creation
 * through it answers E_FAIL and leaves the out pointer untouched.
 */
#include "framework/frameworkclasses.h"

#include <gtest/gtest.h>

#include "kestrum/entrytable.h"
#include "tests/framework/frameworklogcapture.h"

namespace {

using FrameworkClassTable = test::FrameworkLogTest;

TEST_F(FrameworkClassTable, NamesTheFrameworkObjectAndCreatesNothingSilently) {
    ASSERT_EQ(FrameworkClasses().size(), 1u);
    EXPECT_EQ(*FrameworkClasses()[0].pClassId, CLSID_FrameWorkObject);

    for (const CLSID& clsid : {CLSID_FrameWorkObject, CLSID{}}) {
        int nUntouched = 0;
        void* pObject = &nUntouched;
        EXPECT_EQ(CreateFrameworkClassObject(clsid, IID_IUnknown, nullptr, nullptr, &pObject),
                  E_FAIL);
        EXPECT_EQ(pObject, &nUntouched);
    }
    // A line logged last marks the end: once it has arrived, a count of one proves that the
    // refusals logged nothing.
    FRAMEWORK_LOG("last");
    ASSERT_TRUE(m_capture.WaitFor("last"));
    EXPECT_EQ(m_capture.Lines().size(), 1u);
}

}  // namespace
