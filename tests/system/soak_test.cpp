/*
 * Registers two scenarios by name while static objects are initialized.
 */
#include "tests/system/scenario.h"

namespace test {
namespace {

const bool kRegistered = RegisterScenarios({
    {"Cuts", RunCuts},
    {"SlowApplication", RunSlowApplication},
});

}  // namespace
}  // namespace test
