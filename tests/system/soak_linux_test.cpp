#include "tests/system/scenario.h"

namespace test {
namespace {

const bool kRegistered = RegisterScenarios({
    {"BriefPartition", RunBriefPartition},
    {"LastingPartition", RunLastingPartition},
    {"LossyUdp", RunLossyUdp},
    {"RestartedServer", RunRestartedServer},
});

}  // namespace
}  // namespace test
