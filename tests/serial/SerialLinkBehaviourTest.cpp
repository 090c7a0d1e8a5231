// The link's far-end behaviour against the in-memory driver.
#include "serial/LinkBehaviourTests.h"

namespace vorlix::testsupport {
namespace {

INSTANTIATE_TEST_SUITE_P(Fake, LinkBehaviour,
                         ::testing::Values(BenchKind{
                             "InMemory", [] { return std::make_unique<FakeLinkBench>(); }}),
                         benchName);

}  // namespace
}  // namespace vorlix::testsupport
