#include "tests/system/scenario.h"

namespace test {
namespace {

const bool kRegistered = RegisterScenarios({
});

}  // namespace
}  // namespace test
