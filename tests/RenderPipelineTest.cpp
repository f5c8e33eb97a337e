// A long file alone renders with its reading, writing and meters on
// threads beside the plug-in's; in a batch, and when short, on one thread.
// Both write what a host gets from the plug-in, bit for bit, and report
// libebur128's loudness and true peak; a long file that fails fails as a
// short one does: with the first fault in the order of its frames, and no
// file left.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "RenderToolFixture.h"
#include "support/Ebur128Reference.h"

namespace {

constexpr int kRate = 48000;
constexpr std::size_t kLong = 300000;  // beyond the 32 chunks of 4096 frames rendered on one thread

std::string format(const char* pattern, double a, double b = 0, double c = 0) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

float peakOf(const std::vector<float>& samples) {
    float peak = 0;
    for (float x : samples) peak = std::max(peak, std::fabs(x));
    return peak;
}

class RenderPipeline : public RenderTool {};

TEST_F(RenderPipeline, ALongFileWritesWhatAHostGetsAndMeasuresAsLibebur128AloneAndInABatch) {
    const StereoBuffer input = musicLike(kLong);
    writeSound("long.wav", interleave(input), 2);
    const std::vector<float> expected = interleave(hosted(input, 0.3f, 0.8f, kRate, 300));
    const std::string settings = " --freq 0.3 --amount 0.8 --block 300";

    const Result alone = run(q("long.wav") + " " + q("alone.wav") + settings);
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_TRUE(sameBits(readSound("alone.wav"), expected));
    const double in = referenceLufs(interleave(input), 2, kRate), wet = referenceLufs(expected, 2, kRate);
    const std::string loudness = format("  loudness  %.1f LUFS -> %.1f LUFS (%+.2f LU from the air)\n", in, wet, wet - in);
    EXPECT_NE(alone.err.find(loudness), std::string::npos) << loudness << alone.err;
    const std::string truePeak = format("  true peak %.1f dBTP\n", 20 * std::log10(referenceTruePeak(expected, 2, kRate)));
    EXPECT_NE(alone.err.find(truePeak), std::string::npos) << truePeak << alone.err;

    const Result batch = run(q("long.wav") + " -o " + q("batch") + settings);
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_TRUE(sameBits(readSound("batch/long.wav"), expected));
    const std::string line = format(", %.1f LUFS -> %.1f LUFS (%+.2f LU)", in, wet, wet - in);
    EXPECT_NE(batch.err.find(line), std::string::npos) << line << batch.err;

    // The sample scans, which run on other threads beside the plug-in's
    // (the input's beside the writer), see every chunk as the batch's do.
    const double peakIn = 20 * std::log10(peakOf(interleave(input))), peakOut = 20 * std::log10(peakOf(expected));
    const std::string peaks = format("  peak      %.1f dBFS -> %.1f dBFS\n", peakIn, peakOut);
    EXPECT_NE(alone.err.find(peaks), std::string::npos) << peaks << alone.err;
    const std::string peaksInBatch = format(", peak %.1f dBFS -> %.1f dBFS, ", peakIn, peakOut);
    EXPECT_NE(batch.err.find(peaksInBatch), std::string::npos) << peaksInBatch << batch.err;
}

// A NaN far into a long file that a 16-bit output cannot hold, and a long
// file cut short of the length its header promises.
TEST_F(RenderPipeline, ALongFileThatFailsNamesItsFirstFaultAndLeavesNoFile) {
    std::vector<float> samples = interleave(musicLike(kLong));
    samples[2 * 250000 + 1] = NAN;
    writeSound("nan.wav", samples, 2);
    const Result nan = run(q("nan.wav") + " " + q("out.wav") + " --bits 16 --amount 1");
    EXPECT_EQ(nan.status, 1);
    EXPECT_NE(nan.err.find("(frame 250000)"), std::string::npos) << nan.err;

    samples[2 * 250000 + 1] = 0.0f;
    writeSound("cut.wav", samples, 2);
    cutTo("cut.wav", sizeOf("cut.wav") - 8 * 100000);
    const Result cut = run(q("cut.wav") + " " + q("out.wav") + " --amount 1");
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find("ends after 200000 of the 300000 frames its header promises"), std::string::npos) << cut.err;
    EXPECT_EQ(files(), (std::set<std::string>{"cut.wav", "nan.wav"}));
}

// A write that fails (past a file-size limit here) while the input is a
// pipe held open but idle: the job fails then, not once the pipe's writer
// gives up, and the old output stays. The shell holds the pipe open until
// the tool has ended, so a tool that waited for the pipe is ended by
// timeout instead (status 124).
TEST_F(RenderPipeline, AWriteThatFailsWhileThePipeIsIdleFailsThenAndKeepsTheOldOutput) {
    writeSound("long.wav", interleave(musicLike(kLong)), 2);
    std::ofstream(at("out.wav")) << "old";
    const Result r = sh("cd '" + dir + "' && mkfifo pipe && { (ulimit -f 200; exec timeout 30 " + tool() +
                        " pipe out.wav) & } && exec 3>pipe; head -c 400000 long.wav >&3; wait $!; echo $?");
    EXPECT_EQ(r.out, "1\n") << r.err;
    EXPECT_NE(r.err.find("cannot write '"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_EQ(files(), (std::set<std::string>{"long.wav", "out.wav", "pipe"}));
    EXPECT_EQ(slurp(at("out.wav")), "old");
}

}  // namespace
