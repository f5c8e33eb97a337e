// dav-render at the edges of what it is given: batches of thousands of
// files, standard streams redirected onto an input, empty values, module
// names, 8-bit and overflowing samples, and the peak between the samples.
// GCC 12 warns inside libstdc++'s <regex> when inlining under the sanitizers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <cfloat>
#include <cmath>
#include <regex>

#include "RenderToolFixture.h"

namespace {

// Long, and run under limits on address space that sanitizers' shadow
// memory cannot meet: labelled out of the sanitizer builds.
class RenderToolAtScale : public RenderTool {
protected:
    // `count` copies of one.wav as in/1000.wav, in/1001.wav, ...
    void copies(int count) {
        const std::string one = slurp(at("one.wav"));
        ASSERT_EQ(sh("mkdir '" + at("in") + "' '" + at("out") + "'").status, 0);
        for (int i = 0; i < count; ++i) std::ofstream(at("in/" + std::to_string(1000 + i) + ".wav"), std::ios::binary) << one;
    }
    // A batch of every input into out/ under `limits` (ulimit commands).
    Result batch(const std::string& limits, const std::string& options) {
        return sh("cd '" + dir + "' && sh -c '" + limits + " && exec \"$0\" \"$@\"' " + tool() +
                  " in/*.wav -o out " + options);
    }
};

TEST_F(RenderToolAtScale, TwoThousandInputsUnderAMemoryLimitAllRenderAsEachAlone) {
    writeSound("one.wav", {0.25f, -0.25f}, 2);
    ASSERT_EQ(run(q("one.wav") + " " + q("alone.wav") + " --quiet").status, 0);
    const std::vector<float> alone = readSound("alone.wav");
    ASSERT_EQ(alone.size(), 2u);
    copies(2000);
    const Result r = batch("ulimit -v 3000000", "-j 2 --quiet");
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
    const std::set<std::string> written = files("out");
    ASSERT_EQ(written.size(), 2000u) << "a file is missing, or a temporary file was left";
    // Dav's dither differs from one sample to the next: a thread reused for
    // a second file would not start its noise afresh.
    for (const std::string& name : written) ASSERT_TRUE(sameBits(readSound("out/" + name), alone)) << name;
}

TEST_F(RenderToolAtScale, AThreadThatCannotStartFailsItsFileNotTheBatch) {
    writeSound("one.wav", interleave(musicLike(96000)), 2);
    ASSERT_EQ(run(q("one.wav") + " " + q("alone.wav") + " --quiet --amount 1").status, 0);
    const std::vector<float> alone = readSound("alone.wav");
    copies(6);
    // Each thread's stack is as large as the stack limit: room beside the
    // program for three threads of any kind, not for six.
    const Result r = batch("ulimit -s 500000 && ulimit -v 1900000", "-j 6 --amount 1");
    EXPECT_EQ(r.status, 1) << r.err;
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(r.err, counts, std::regex("([0-9]+) of 6 file\\(s\\) rendered into out, ([0-9]+) failed")))
        << r.err;
    const int rendered = std::stoi(counts[1]), failed = std::stoi(counts[2]);
    EXPECT_EQ(rendered + failed, 6);
    EXPECT_GE(failed, 1) << r.err;
    EXPECT_GE(rendered, 1) << r.err;
    EXPECT_NE(r.err.find("cannot start a thread"), std::string::npos) << r.err;
    const std::set<std::string> written = files("out");
    EXPECT_EQ(written.size(), static_cast<std::size_t>(rendered)) << "a temporary file was left";
    for (const std::string& name : written) EXPECT_TRUE(sameBits(readSound("out/" + name), alone)) << name;
}

struct BatchSlipCase {
    const char* into;                 // the batch's -o DIR
    std::vector<std::string> slips;   // a line each, in the inputs' order
};

// A batch that cannot write one of its outputs would fail it only after
// rendering the others: it fails whole before any, a line for each output
// it cannot write and why, and makes nothing, not even its folder.
TEST_F(RenderTool, ABatchThatCannotWriteEveryOutputFailsWholeBeforeRenderingAny) {
    ASSERT_EQ(sh("mkdir '" + at("takes") + "' '" + at("aired") + "'").status, 0);
    const std::vector<float> music = interleave(musicLike(2000));
    for (const char* name : {"takes/a.wav", "takes/c.wav", "takes/d.wav", "takes/e.wav"}) writeSound(name, music, 2);
    writeSound("takes/b.mp3", music, 2, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100);  // read, not written
    writeSound("takes/f", music, 2);  // a WAV named without a type
    // Outputs there already that are not to be replaced: a folder, a read-only file.
    ASSERT_EQ(sh("cd '" + dir + "' && mkdir aired/d.wav && printf mine > aired/e.wav && chmod a-w aired/e.wav").status, 0);
    const std::string typeSlip = "': dav-render writes wav, flac, aiff, au, caf, w64, rf64, ogg or opus; give -t to choose the outputs' type";
    const BatchSlipCase cases[] = {
        {"new",
         {"cannot tell the output type from 'new/b.mp3', named after 'takes/b.mp3" + typeSlip,
          "cannot tell the output type from 'new/f', named after 'takes/f" + typeSlip}},
        {"aired",
         {"cannot tell the output type from 'aired/b.mp3', named after 'takes/b.mp3" + typeSlip,
          "'aired/d.wav' is a folder", "'aired/e.wav' is read-only; not replacing it",
          "cannot tell the output type from 'aired/f', named after 'takes/f" + typeSlip}},
    };
    for (const BatchSlipCase& c : cases) {
        for (const char* quiet : {"", " -q"}) {
            const Result r = sh("cd '" + dir + "' && " + tool() + " takes/* -o " + c.into + " --amount 1" + quiet);
            EXPECT_EQ(r.status, 1) << c.into << ": " << r.err;
            std::string expected;
            for (const std::string& slip : c.slips) expected += "dav-render: " + slip + "\n";
            expected += "dav-render: nothing rendered: " + std::to_string(c.slips.size()) + " of 6 output(s) cannot be written\n";
            EXPECT_EQ(r.err, expected) << c.into;
        }
    }
    EXPECT_EQ(files(), (std::set<std::string>{"takes", "aired"})) << "the new folder was made";
    EXPECT_EQ(files("aired"), (std::set<std::string>{"d.wav", "e.wav"}));
    EXPECT_EQ(slurp(at("aired/e.wav")), "mine");

    // -t names every output's type: then all render, the MP3 among them.
    const Result typed = sh("cd '" + dir + "' && " + tool() + " takes/* -o new -t wav --amount 1 --quiet");
    EXPECT_EQ(typed.status, 0) << typed.err;
    EXPECT_EQ(files("new"), (std::set<std::string>{"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav"}));
}

struct BatchTypeCase {
    const char* type;     // -t
    const char* input;    // beside takes/a.wav, at 48 kHz
    int rate;
    const char* slip;     // the one line, less "dav-render: "
};

// A type that cannot hold an input's rate fails the batch before any file
// renders, as a name it cannot tell does; an input that cannot be read is
// its own file's failure, as it renders, and the others are written.
TEST_F(RenderTool, ABatchWhoseTypeCannotHoldAnInputFailsWholeBeforeRenderingAny) {
    const BatchTypeCase cases[] = {
        {"flac", "takes/fast.wav", 768000, "cannot write 'out/fast.flac': Error : flac does not support this sample rate"},
        {"opus", "takes/cd.wav", 44100,
         "cannot write 'out/cd.opus': Error : Opus only supports sample rates of 8000, 12000, 16000, 24000, and 48000"},
    };
    const std::vector<float> music = interleave(musicLike(2000));
    for (const BatchTypeCase& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(sh("cd '" + dir + "' && rm -rf takes out && mkdir takes").status, 0);
        writeSound("takes/a.wav", music, 2);
        writeSound(c.input, music, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.rate);
        const Result r = sh("cd '" + dir + "' && " + tool() + " takes/*.wav -o out -q --amount 1 -t " + c.type);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(std::string("dav-render: ") + c.slip + "\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" output(s) cannot be written\n"), std::string::npos) << r.err;
        EXPECT_EQ(files(), (std::set<std::string>{"takes"})) << "the folder or a file was made";
    }
    ASSERT_EQ(sh("cd '" + dir + "' && rm -rf takes && mkdir takes && printf 'RIFF, but no more' > takes/b.wav").status, 0);
    writeSound("takes/a.wav", music, 2);
    const Result r = sh("cd '" + dir + "' && " + tool() + " takes/*.wav -o out -q --amount 1 -t flac");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("1 of 2 file(s) rendered into out, 1 failed"), std::string::npos) << r.err;
    EXPECT_EQ(files("out"), (std::set<std::string>{"a.flac"}));
}

struct StreamCase {
    const char* name;
    const char* setup;    // shell, in the test's folder
    const char* command;  // {} is the tool
};

// Writing onto a file while reading it destroys it, whether it is named
// as the output or reached through a redirected standard stream.
TEST_F(RenderTool, RefusesAnOutputOrStandardOutputThatIsAnInput) {
    const StreamCase cases[] = {
        {"standard output appended onto the input", "", "{} in.wav - -t wav >> in.wav"},
        {"standard output onto the input through a link", "ln -s in.wav link.wav", "{} in.wav - -t wav 1<> link.wav"},
        {"standard input written as /dev/stdin", "", "{} - /dev/stdin -t wav < in.wav"},
        {"standard input written through a hard link", "ln in.wav hard.wav", "{} - hard.wav < in.wav"},
    };
    writeSound("in.wav", interleave(musicLike(20000)), 2);
    const std::string original = slurp(at("in.wav"));
    for (const StreamCase& c : cases) {
        ASSERT_EQ(sh("cd '" + dir + "' && rm -f link.wav hard.wav").status, 0);
        std::ofstream(at("in.wav"), std::ios::binary) << original;
        ASSERT_EQ(sh("cd '" + dir + "' && " + (*c.setup ? c.setup : "true")).status, 0);
        std::string command = c.command;
        command.replace(command.find("{}"), 2, tool());
        const Result r = sh("cd '" + dir + "' && " + command + " --amount 1");
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("refusing to overwrite it"), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": one line: " << r.err;
        EXPECT_TRUE(slurp(at("in.wav")) == original) << c.name << ": the input changed";
    }
    // Standard output onto another file is still an output like any other.
    ASSERT_EQ(sh("cd '" + dir + "' && " + tool() + " in.wav - -t wav --amount 1 > out.wav").status, 0);
    EXPECT_EQ(readSound("out.wav").size(), 40000u);
}

// An empty value, as an unset shell variable gives, would silently leave
// the setting as it was.
TEST_F(RenderTool, AnEmptyValueIsAMalformedCommandLine) {
    writeSound("in.wav", interleave(musicLike(2000)), 2);
    for (const char* option : {"--freq", "--amount", "--plugin", "--plot", "-o", "--param", "--block", "-j"}) {
        const Result r = run(q("in.wav") + " " + q("out.wav") + " " + option + " ''");
        EXPECT_EQ(r.status, 2) << option << ": " << r.err;
        EXPECT_NE(r.err.find("empty value"), std::string::npos) << option << ": " << r.err;
        EXPECT_EQ(files(), std::set<std::string>{"in.wav"}) << option;
        std::remove(at("out.wav").c_str());
    }
}

// A module named without a folder is the file in the current folder, as
// for any other file argument, not a name for the loader to search.
TEST_F(RenderTool, APluginNamedWithoutAFolderIsTheFileInTheCurrentFolder) {
    writeSound("in.wav", interleave(musicLike(3000)), 2);
    ASSERT_EQ(sh("cp '" DAV_MODULE_PATH "' '" + at("Air.so") + "'").status, 0);
    const std::vector<float> expected = interleave(hosted(musicLike(3000), 0.0f, 1.0f, 48000, 512));
    for (const std::string how : {"--plugin Air.so", "DAV_PLUGIN=Air.so"}) {
        const bool option = how[0] == '-';
        const Result r = sh("cd '" + dir + "' && " + (option ? "" : how + " ") + tool() + " in.wav out.wav --amount 1 " +
                            (option ? how : ""));
        ASSERT_EQ(r.status, 0) << how << ": " << r.err;
        EXPECT_TRUE(sameBits(readSound("out.wav"), expected)) << how;
        std::remove(at("out.wav").c_str());
    }
}

struct EightBitCase {
    int input;         // an 8-bit libsndfile format
    const char* type;  // of the output
    int expected;      // the output's format, as a stream of that type writes it
};

TEST_F(RenderTool, EightBitInputKeepsEightBitsInAFileAsInAStream) {
    const EightBitCase cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "au", SF_FORMAT_AU | SF_FORMAT_PCM_S8},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
    };
    for (const EightBitCase& c : cases) {
        writeSound("in.snd", interleave(musicLike(3000)), 2, c.input);
        const std::string type = c.type;
        ASSERT_EQ(run(q("in.snd") + " " + q("file." + type) + " --quiet").status, 0) << type;
        ASSERT_EQ(sh(tool() + " " + q("in.snd") + " - -t " + type + " --quiet > " + q("stream." + type)).status, 0);
        SF_INFO file, stream;
        const std::vector<float> fromFile = readSound("file." + type, file);
        const std::vector<float> fromStream = readSound("stream." + type, stream);
        EXPECT_EQ(file.format, c.expected) << type;
        EXPECT_EQ(stream.format, c.expected) << type;
        EXPECT_TRUE(sameBits(fromFile, fromStream)) << type;
    }
}

// Samples at float's largest value overflow in the plug-in: a float output
// holds the infinities, and the summary counts them and warns.
TEST_F(RenderTool, NonFiniteFloatOutputIsCountedAndWarnedOf) {
    std::vector<float> loud = interleave(musicLike(4800));
    for (std::size_t i = 0; i < loud.size(); i += 97) loud[i] = i % 2 ? -FLT_MAX : FLT_MAX;
    writeSound("loud.wav", loud, 2);
    const Result r = run(q("loud.wav") + " " + q("out.wav") + " --amount 1");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<float> out = readSound("out.wav");
    const auto nonFinite = std::count_if(out.begin(), out.end(), [](float x) { return !std::isfinite(x); });
    ASSERT_GT(nonFinite, 0);
    EXPECT_NE(r.err.find("  NaN/inf   " + std::to_string(nonFinite) + " samples\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("warning: " + std::to_string(nonFinite) + " sample(s) NaN or infinite in"), std::string::npos)
        << r.err;

    ASSERT_EQ(sh("mkdir '" + at("batch") + "'").status, 0);
    const Result b = run(q("loud.wav") + " -o " + q("batch") + " --amount 1");
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_NE(b.err.find(", " + std::to_string(nonFinite) + " NaN/inf"), std::string::npos) << b.err;
    EXPECT_NE(b.err.find("sample(s) NaN or infinite in"), std::string::npos) << b.err;
}

// A sine at a quarter of the rate, sampled 45 degrees off its crests: the
// samples reach 0.707 of its peak, the signal between them the whole peak.
TEST_F(RenderTool, SummaryShowsTheTruePeakBesideTheSamplePeak) {
    const double pi = std::acos(-1.0);
    std::vector<float> sine;
    for (int i = 0; i < 48000; ++i) {
        const float x = static_cast<float>(0.5 * std::sin(pi / 2 * i + pi / 4));
        sine.push_back(x), sine.push_back(x);
    }
    writeSound("sine.wav", sine, 2);
    const Result r = run(q("sine.wav") + " " + q("out.wav"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\n  peak      -9.0 dBFS -> -9.0 dBFS\n  true peak "), std::string::npos) << r.err;
    std::smatch truePeak;
    ASSERT_TRUE(std::regex_search(r.err, truePeak, std::regex("\n  true peak (-?[0-9.]+) dBTP\n"))) << r.err;
    EXPECT_NEAR(std::stod(truePeak[1]), 20 * std::log10(0.5), 0.2) << r.err;
}

// libsndfile keeps a failed open's error for the whole process, and a job
// opening a good file beside one that failed would blank its message: each
// file libsndfile cannot tell says so, however many jobs open at once.
TEST_F(RenderTool, EveryFileNoJobCanReadSaysWhyWhileOtherJobsOpenTheirs) {
    ASSERT_EQ(sh("mkdir '" + at("in") + "'").status, 0);
    const std::vector<float> music = interleave(musicLike(2000));
    const std::string noise(3000, 'x');
    int unreadable = 0;
    for (int i = 100; i < 300; ++i) {
        const std::string name = "in/" + std::to_string(i) + ".wav";
        if (i % 4 != 0) {
            writeSound(name, music, 2);
        } else {
            std::ofstream(at(name), std::ios::binary) << noise;
            ++unreadable;
        }
    }
    for (int round = 0; round < 10; ++round) {
        const std::string into = "out" + std::to_string(round);
        const Result r = sh("cd '" + dir + "' && " + tool() + " in/*.wav -o " + into + " -j 8 --quiet");
        EXPECT_EQ(r.status, 1);
        std::size_t said = 0;
        for (std::size_t at = 0; (at = r.err.find(".wav': Format not recognised\n", at)) != std::string::npos; ++at) ++said;
        EXPECT_EQ(said, static_cast<std::size_t>(unreadable)) << r.err;
        EXPECT_EQ(files(into).size(), static_cast<std::size_t>(200 - unreadable));
    }
}

}  // namespace
