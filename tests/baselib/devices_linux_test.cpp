// These tests make interfaces and mounts in the namespaces of their own process.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

#include "baselib/folderutil.h"
#include "baselib/netutil.h"

namespace VIDIZAVO {
namespace {

using testing::ElementsAre;

// Lets a test change interfaces and mounts by shell script, and undoes the changes when it ends.
class Devices : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("KESTRUM_NO_ISOLATION")) GTEST_SKIP() << "It would change this machine.";
    }

    // The tests of one process share their namespaces.
    void TearDown() override {
        for (const std::string& command : m_undo) {
            Run(command);
        }
    }

    static void Run(const std::string& script) {
        // With set -e a script stops at its first failing command; otherwise the status of the
        // last one would hide the failure. The assertion leaves only this function, so the calling
        // test goes on.
        ASSERT_EQ(std::system(("set -e; " + script).c_str()), 0) << script;
    }

    void Change(const std::string& script, const std::string& undo) {
        // The newest undo runs first, because a later mount may lie on an earlier one. It is noted
        // before the script runs, so that a script that fails half-way is undone too.
        m_undo.insert(m_undo.begin(), undo);
        Run(script);
    }

    void AddInterfaces() {
        // The dark end has an address but is not set up, so the list must leave it out. The label
        // lit:1 gives the second address another name on the same interface.
        Change(
            "ip link add name lit type veth peer name dark; ip link set lit up;"
            "ip address add 10.1.0.1/24 dev lit; ip address add 10.2.0.1/24 dev lit label lit:1;"
            "ip address add 10.3.0.1/24 dev dark",
            "ip link delete lit");
    }

    void EmptySysfs() { Change("mount -t tmpfs none /sys", "umount /sys"); }

private:
    std::vector<std::string> m_undo;
};

std::vector<std::string> LocalIPs(uint32_t dwCount, BOOL bWithLoopback) {
    IPListEntry list[8];
    EXPECT_TRUE(GetLocalIPList(list, &dwCount, bWithLoopback));
    return {list, list + dwCount};
}

TEST_F(Devices, LocalListHoldsTheAddressesThatAreUp) {
    EXPECT_THAT(LocalIPs(8, FALSE), ElementsAre());
    AddInterfaces();
    EXPECT_THAT(LocalIPs(8, TRUE), ElementsAre("127.0.0.1", "10.1.0.1", "10.2.0.1"));
    EXPECT_THAT(LocalIPs(8, FALSE), ElementsAre("10.1.0.1", "10.2.0.1"));
    // A list with too little room is cut short, not refused. A count of zero or a null list is
    // refused, as the calls below show.
    EXPECT_THAT(LocalIPs(1, FALSE), ElementsAre("10.1.0.1"));

    IPListEntry list[1];
    uint32_t dwCount = 0;
    EXPECT_FALSE(GetLocalIPList(list, &dwCount, TRUE));
    dwCount = 1;
    EXPECT_FALSE(GetLocalIPList(nullptr, &dwCount, TRUE));
}

TEST_F(Devices, AdapterTypeTellsEthernetFromTheRest) {
    AddInterfaces();
    EmptySysfs();
    // Both lit and dark have type 1, so only the wireless folder can account for their different
    // results, 1 and 2. There is no folder for lit:1, whose address must still lead to lit.
    Run("mkdir -p /sys/class/net; cd /sys/class/net; mkdir -p lo lit dark/wireless;"
        "echo 772 >lo/type; echo 1 >lit/type; echo 1 >dark/type");

    EXPECT_EQ(GetAdapterTypeOfIP(MakeIP(10, 1, 0, 1)), 1);
    EXPECT_EQ(GetAdapterTypeOfIP(MakeIP(10, 2, 0, 1)), 1);
    EXPECT_EQ(GetAdapterTypeOfIP(MakeIP(10, 3, 0, 1)), 2);
    EXPECT_EQ(GetAdapterTypeOfIP(kLoopbackIP), 2);
    EXPECT_EQ(GetAdapterTypeOfIP(MakeIP(10, 1, 0, 2)), 0);
}

TEST_F(Devices, RemovableDriveIsTheMountOfAUsbDisk) {
    EmptySysfs();
    // The links in class/block lead to one path through ata1 and another through usb2, which is
    // what sets the two disks apart.
    Run("cd /sys; mkdir -p class/block devices/pci0/ata1/sdy1 devices/pci0/usb2/2-1/sdz1;"
        "ln -s /sys/devices/pci0/ata1/sdy1 /sys/devices/pci0/usb2/2-1/sdz1 class/block");
    // A tmpfs accepts any source name, so the mount table shows a disk partition that does not
    // exist.
    Change("mkdir disk; mount -t tmpfs /dev/sdy1 disk", "umount disk");
    wchar_t szRoot[MAX_PATH];
    EXPECT_FALSE(FindRemovableDrive(szRoot, MAX_PATH));

    // Linux writes a space in its mount table as an octal escape. The root expected below has it
    // as a plain space, with a slash at the end.
    Change("mkdir 'my stick'; mount -t tmpfs /dev/sdz1 'my stick'", "umount 'my stick'");
    ASSERT_TRUE(FindRemovableDrive(szRoot, MAX_PATH));
    EXPECT_EQ(szRoot, std::filesystem::absolute("my stick/").wstring());
}

}  // namespace
}  // namespace VIDIZAVO
