#include "platform/frame_trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace carrom {
namespace {

FrameTrace::Frame F(double cpuMs, double intervalMs, int rasterised = 0) {
  return {cpuMs / 1e3, intervalMs / 1e3, rasterised};
}

TEST(FrameTrace, PercentilesMaxAndHitchesSinceTheMark) {
  FrameTrace t;
  t.Record(F(200, 0, 50));  // a start-up frame, before the mark
  t.Mark();
  for (int i = 1; i <= 100; ++i) t.Record(F(i * 0.1, 16.7));
  t.Record(F(3, 40, 2));   // a late frame: a hitch by its interval
  t.Record(F(35, 0, 1));   // no interval known (after a pause): judged by its CPU time
  t.Record(F(33, 33));     // exactly 33 ms is no hitch
  const FrameTrace::Stats s = t.SinceMark();
  EXPECT_EQ(s.frames, 103);
  EXPECT_DOUBLE_EQ(s.cpuP50, 5.1);  // rank 52 of the 103 sorted CPU times
  EXPECT_DOUBLE_EQ(s.cpuMax, 35);
  EXPECT_DOUBLE_EQ(s.intervalMax, 40);
  EXPECT_EQ(s.hitches, 2);
  EXPECT_EQ(s.rasterised, 3);
}

TEST(FrameTrace, KeepsTheLatestFramesOnceTheRingIsFull) {
  FrameTrace t(4);
  EXPECT_EQ(t.SinceMark().frames, 0);
  for (int i = 1; i <= 10; ++i) t.Record(F(i, 16));
  const FrameTrace::Stats s = t.SinceMark();
  EXPECT_EQ(s.frames, 4);
  EXPECT_DOUBLE_EQ(s.cpuP50, 8);
  EXPECT_DOUBLE_EQ(s.cpuMax, 10);
}

TEST(FrameTrace, WritesEveryFrameToItsFile) {
  const auto file = std::filesystem::temp_directory_path() / ("frame_trace_" + std::to_string(::getpid()) + ".txt");
  {
    FrameTrace t;
    ASSERT_TRUE(t.WriteTo(file.string()));
    t.Record(F(2.5, 16.25, 1), 123);
    t.Record(F(3, 17), 456);
  }
  std::ifstream in(file);
  std::string l1, l2;
  std::getline(in, l1);
  std::getline(in, l2);
  EXPECT_EQ(l1, "123 2.500 16.250 1");
  EXPECT_EQ(l2, "456 3.000 17.000 0");
  std::filesystem::remove(file);
  EXPECT_FALSE(FrameTrace().WriteTo((file / "no" / "such").string()));
}

}  // namespace
}  // namespace carrom
