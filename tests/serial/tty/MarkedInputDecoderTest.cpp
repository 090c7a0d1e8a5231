// Decoding the marked line errors of a tty read, with and without the device's counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/PortDriver.h"
#include "serial/tty/MarkedInputDecoder.h"

namespace vorlix {

void PrintTo(const ReceivedByte& r, std::ostream* os) {
  *os << "{" << int(r.byte) << ", errors " << int(r.lineErrors) << "}";
}

namespace {

using namespace lineErrors;

struct Chunk {
  ErrorCounts counted;  // the counters' growth reported before this chunk
  std::string bytes;
};

struct DecodeCase {
  std::string name;
  std::vector<Chunk> chunks;
  std::vector<ReceivedByte> expected;
  bool parity = false;  // the frame has a parity bit
};
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

class MarkDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(MarkDecoding, GivesTheseBytesAndErrors) {
  MarkedInputDecoder decoder;
  decoder.setParityEnabled(GetParam().parity);
  std::vector<ReceivedByte> got;
  for (const Chunk& chunk : GetParam().chunks) {
    decoder.errorsCounted(chunk.counted);
    std::vector<ReceivedByte> out(chunk.bytes.size() + 1, ReceivedByte{0xEE, 0xEE});
    const std::size_t n = decoder.decode(reinterpret_cast<const std::uint8_t*>(chunk.bytes.data()),
                                         chunk.bytes.size(), out.data());
    ASSERT_LE(n, chunk.bytes.size() + 1);
    got.insert(got.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
  }
  EXPECT_EQ(got, GetParam().expected);
}

const ErrorCounts kNone{};
ErrorCounts counts(std::uint32_t overrun, std::uint32_t parity, std::uint32_t framing,
                   std::uint32_t breaks) {
  return ErrorCounts{overrun, parity, framing, breaks};
}
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkDecoding,
    ::testing::Values(
        DecodeCase{
            "PlainBytes", {{kNone, "a\x11\x13\x1a"}}, {{'a', 0}, {0x11, 0}, {0x13, 0}, {0x1a, 0}}},
        DecodeCase{
            "DoubledMarkIsOne255", {{kNone, bytes({0xFF, 0xFF, 0xFE})}}, {{0xFF, 0}, {0xFE, 0}}},
        DecodeCase{"MarkedByteWithoutCountsIsFraming",
                   {{kNone, bytes({0xFF, 0, 'A'})}},
                   {{'A', kFraming}}},
        DecodeCase{"MarkedByteWithoutCountsIsParityWhenTheFrameHasIt",
                   {{kNone, bytes({0xFF, 0, 'A'})}},
                   {{'A', kParity}},
                   true},
        DecodeCase{"MarkedZeroWithoutCountsIsBreak", {{kNone, bytes({0xFF, 0, 0})}}, {{0, kBreak}}},
        DecodeCase{"ParityCounted",
                   {{counts(0, 1, 0, 0), bytes({'x', 0xFF, 0, 'A', 'y'})}},
                   {{'x', 0}, {'A', kParity}, {'y', 0}}},
        DecodeCase{
            "ParityOnAZeroByte", {{counts(0, 1, 0, 0), bytes({0xFF, 0, 0})}}, {{0, kParity}}},
        DecodeCase{"FramingCountedOnAZeroByte",
                   {{counts(0, 0, 1, 0), bytes({0xFF, 0, 0})}},
                   {{0, kFraming}}},
        DecodeCase{"BreakAndParityEachClaimTheirOwn",
                   {{counts(0, 1, 0, 1), bytes({0xFF, 0, 'P', 0xFF, 0, 0})}},
                   {{'P', kParity}, {0, kBreak}}},
        DecodeCase{"CountsLeftFromAnEarlierChunkAreUsedLater",
                   {{counts(0, 2, 0, 0), bytes({0xFF, 0, 'a'})},
                    {kNone, bytes({0xFF, 0, 'b'})},
                    {kNone, bytes({0xFF, 0, 'c'})}},
                   {{'a', kParity}, {'b', kParity}, {'c', kFraming}}},
        DecodeCase{"MarkSplitAcrossReads",
                   {{kNone, bytes({'a', 0xFF})}, {kNone, bytes({0})}, {kNone, bytes({'Z', 'b'})}},
                   {{'a', 0}, {'Z', kFraming}, {'b', 0}}},
        DecodeCase{"DoubledMarkSplitAcrossReads",
                   {{kNone, bytes({0xFF})}, {kNone, bytes({0xFF, 'q'})}},
                   {{0xFF, 0}, {'q', 0}}},
        DecodeCase{"OverrunGoesWithTheNextByteOnly",
                   {{counts(3, 0, 0, 0), bytes({'a', 'b'})}},
                   {{'a', kOverrun}, {'b', 0}}},
        DecodeCase{"OverrunWaitsForAByteToComeOut",
                   {{counts(1, 0, 0, 0), bytes({0xFF})}, {kNone, bytes({0xFF, 'c'})}},
                   {{0xFF, kOverrun}, {'c', 0}}},
        DecodeCase{"StrayMarkKeepsBothBytes",
                   {{kNone, bytes({0xFF})}, {kNone, bytes({'s'})}},
                   {{0xFF, 0}, {'s', 0}}}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace vorlix
