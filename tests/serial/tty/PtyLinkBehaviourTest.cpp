// The link's far-end behaviour through the Linux tty driver on pseudo-terminals.
#include "serial/LinkBehaviourTests.h"
#include "serial/tty/PtyLinkBench.h"

namespace vorlix::testsupport {
namespace {

INSTANTIATE_TEST_SUITE_P(Tty, LinkBehaviour,
                         ::testing::Values(BenchKind{
                             "Pty", [] { return std::make_unique<PtyLinkBench>(); }}),
                         benchName);

}  // namespace
}  // namespace vorlix::testsupport
