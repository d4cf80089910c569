/*
 * Registers seven scenarios under their names through the initializer of a namespace-scope
 * constant, so no other code here makes the call.
 */
#include "tests/system/scenario.h"

namespace test {
namespace {

const bool kRegistered = RegisterScenarios({
    {"BriefPartition", RunBriefPartition},
    {"Churn", RunChurn},
    {"HostilePeers", RunHostilePeers},
    {"LastingPartition", RunLastingPartition},
    {"LossyUdp", RunLossyUdp},
    {"Releases", RunReleases},
    {"RestartedServer", RunRestartedServer},
});

}  // namespace
}  // namespace test
