// dav-render against the user's data: every way it writes a file is tried
// with paths and files that a careless tool would destroy.
#include <sys/stat.h>

#include <limits>
#include <map>

#include "RenderToolFixture.h"

namespace {

// Every entry of a folder: content and mode, or where a link points.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name, path = folder + "/" + name;
            if (name == "." || name == "..") continue;
            struct stat st;
            lstat(path.c_str(), &st);
            if (S_ISLNK(st.st_mode)) {
                char to[4096] = {0};
                entries[name] = "link to " + std::string(to, static_cast<std::size_t>(std::max<ssize_t>(0, readlink(path.c_str(), to, sizeof to - 1))));
            } else if (S_ISDIR(st.st_mode)) {
                entries[name] = "folder";
            } else {
                entries[name] = std::to_string(st.st_mode & 07777) + " " + std::to_string(st.st_uid) + " " + slurp(path);
            }
        }
        closedir(d);
    }
    return entries;
}

struct RefusalCase {
    const char* name;
    const char* setup;  // shell, run inside the case's folder
    const char* args;   // run inside the case's folder
    int status;
    const char* message;
};

// Each case runs in a folder holding in.wav (stereo float), precious.wav
// (the user's own file) and what its setup adds; a refused command must
// leave every entry of that folder exactly as it was.
TEST_F(RenderTool, RefusesEveryCommandThatWouldDestroyTheUsersFiles) {
    writeSound("in.wav", interleave(musicLike(20000)), 2);
    std::vector<float> spoiled = interleave(musicLike(20000));
    spoiled[30001] = std::numeric_limits<float>::quiet_NaN();
    writeSound("spoiled.wav", spoiled, 2);
    const RefusalCase cases[] = {
        {"plot named like the input, not .svg", "", "in.wav out.wav --plot in.wav", 1, "must be an .svg"},
        {"plot is the input through a link", "ln -s in.wav p.svg", "in.wav out.wav --plot p.svg", 1, "is the input"},
        {"plot is the input through a hard link", "ln in.wav p.svg", "in.wav out.wav --plot p.svg", 1, "is the input"},
        {"plot is the output", "", "in.wav out.svg -t wav --plot ./sub/../out.svg", 1, "is the audio output"},
        {"plot named .png", "", "in.wav out.wav --plot p.png", 1, "must be an .svg"},
        {"plot in a missing folder", "", "in.wav precious.wav --plot nodir/p.svg", 1, "does not exist"},
        {"output in a missing folder", "", "in.wav nodir/out.wav --plot p.svg", 1, "does not exist"},
        {"two inputs, one output name", "mkdir other; cp in.wav other/in.wav; mkdir out",
         "in.wav other/in.wav -o out", 1, "would both be written to"},
        {"the same input twice", "mkdir out", "in.wav in.wav -o out", 1, "would both be written to"},
        {"output is the input", "", "in.wav ./in.wav", 1, "is the input"},
        {"output is the input through a link", "ln -s in.wav link.wav", "in.wav link.wav", 1, "is the input"},
        {"no-clobber over an existing file", "", "in.wav precious.wav -n", 0, "in.wav -> precious.wav: skipped, it exists (--no-clobber)"},
        {"no-clobber over an existing plot", "printf old > p.svg", "in.wav out.wav --plot p.svg -n", 0,
         "in.wav -> out.wav: skipped, 'p.svg' exists (--no-clobber)"},
        {"no-clobber with a missing input", "", "nosuch.wav precious.wav -n", 1, "cannot read 'nosuch.wav'"},
        {"read-only file", "chmod 444 precious.wav", "in.wav precious.wav", 1, "read-only"},
        {"read-only file through a link", "chmod 444 precious.wav; ln -s precious.wav link.wav", "in.wav link.wav", 1, "read-only"},
        {"a folder as output", "mkdir out.wav", "in.wav out.wav", 1, "is a folder"},
        {"NaN halfway into 16-bit", "", "spoiled.wav precious.wav -b 16 --amount 1", 1, "NaN or infinite sample at 0:00.312 (frame 15000)"},
        {"NaN halfway into FLAC", "cp precious.wav out.flac", "spoiled.wav out.flac --amount 1", 1, "FLAC 24-bit cannot hold"},
        {"disk full halfway", "", "in.wav precious.wav --quiet --amount 1", 1, "File too large"},
        {"terminated halfway", "", "", 143, "interrupted"},
    };
    int number = 0;
    for (const RefusalCase& c : cases) {
        const std::string folder = at("case" + std::to_string(++number));
        ASSERT_EQ(sh("mkdir -p '" + folder + "/sub' && cd '" + folder + "' && cp ../in.wav ../spoiled.wav . && "
                     "printf \"the user's own file\" > precious.wav && " + (*c.setup ? std::string(c.setup) : "true"))
                      .status, 0) << c.name;
        const auto before = snapshot(folder);
        std::string command = "cd '" + folder + "' && " + tool() + " " + c.args;
        if (std::string(c.name) == "disk full halfway")
            command = "cd '" + folder + "' && ulimit -f 64 && " + tool() + " " + c.args;  // 64 KiB of 160 KiB
        if (std::string(c.name) == "terminated halfway")
            // A pipe that stays open, its length open too (a promise is read
            // exactly, then the input is done): the render is still running
            // when the signal comes.
            command = "cd '" + folder + "' && { " + tool() + " --quiet in.wav - -t wav 2>/dev/null; while sleep 0.1; do printf '\\0\\0\\0\\0\\0\\0\\0\\0'; done; } | { " +
                      "exec 3<&0; " + tool() + " - precious.wav --quiet --amount 1 <&3 & pid=$!; sleep 1; kill -TERM $pid; "
                      "wait $pid 2>/dev/null; }";  // without the shell's own word on how it ended
        const Result r = sh(command);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": one line: " << r.err;
        EXPECT_EQ(snapshot(folder), before) << c.name << ": the folder changed";
    }
}

TEST_F(RenderTool, ReplacingAFileKeepsItsModeOwnerAndLinks) {
    writeSound("in.wav", interleave(musicLike(3000)), 2);
    ASSERT_EQ(sh("cd '" + dir + "' && printf old > private.wav && chmod 640 private.wav && "
                 "printf old > target.wav && ln -s target.wav link.wav && ln target.wav other-name.wav")
                  .status, 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(sh("chown 65534:65534 '" + at("private.wav") + "'").status, 0);
    }
    ASSERT_EQ(run(q("in.wav") + " " + q("private.wav") + " --amount 1 --quiet").status, 0);
    ASSERT_EQ(run(q("in.wav") + " " + q("link.wav") + " --amount 1 --quiet").status, 0);
    const std::vector<float> expected = interleave(hosted(musicLike(3000), 0.0f, 1.0f, 48000, 512));

    struct stat st;
    ASSERT_EQ(stat(at("private.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_TRUE(sameBits(readSound("private.wav"), expected));
    ASSERT_EQ(lstat(at("link.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_TRUE(sameBits(readSound("target.wav"), expected));
    // Another hard link of the replaced file keeps the old content (README says so).
    EXPECT_EQ(slurp(at("other-name.wav")), "old");
    EXPECT_EQ(files(), (std::set<std::string>{"in.wav", "private.wav", "target.wav", "link.wav", "other-name.wav"}));
}

// -n asks for a file that exists to be kept: in a batch that is a skip,
// said as such, and only a file that failed makes the batch fail.
TEST_F(RenderTool, NoClobberInABatchSkipsOnlyTheFilesThatExist) {
    writeSound("a.wav", interleave(musicLike(2000)), 2);
    writeSound("b.wav", interleave(musicLike(2000, 0.3f)), 2);
    std::ofstream(at("broken.wav")) << "not a sound";
    ASSERT_EQ(sh("mkdir '" + at("out") + "' && printf mine > '" + at("out/b.wav") + "'").status, 0);
    const std::string batch = q("a.wav") + " " + q("b.wav") + " -o " + q("out") + " -n --amount 1";
    const Result r = run(batch);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(at("b.wav") + " -> " + at("out/b.wav") + ": skipped, it exists (--no-clobber)\n"),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n1 of 2 file(s) rendered into " + at("out") + ", 1 skipped\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("dav-render:"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(at("out/b.wav")), "mine");
    EXPECT_EQ(readSound("out/a.wav").size(), 4000u);
    EXPECT_EQ(files("out"), (std::set<std::string>{"a.wav", "b.wav"}));

    // A skip is no news to a quiet batch; a failure beside it still is.
    std::remove(at("out/a.wav").c_str());
    const Result quiet = run(batch + " --quiet");
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(readSound("out/a.wav").size(), 4000u);
    std::remove(at("out/a.wav").c_str());
    const Result failed = run(batch + " --quiet " + q("broken.wav"));
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_NE(failed.err.find("broken.wav"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("\n1 of 3 file(s) rendered into " + at("out") + ", 1 skipped, 1 failed\n"), std::string::npos)
        << failed.err;
    EXPECT_EQ(slurp(at("out/b.wav")), "mine");
    EXPECT_EQ(files("out"), (std::set<std::string>{"a.wav", "b.wav"}));
}

// The README's batch as a newcomer types it, into a folder not yet made:
// one folder is made, in one that exists, with the mode a new folder gets,
// and it stays when the batch fails.
TEST_F(RenderTool, ABatchMakesItsOutputFolderOnlyInAFolderThatExists) {
    writeSound("a.wav", interleave(musicLike(2000)), 2);
    std::ofstream(at("broken.wav")) << "not a sound";
    const Result made = sh("umask 027 && cd '" + dir + "' && " + tool() + " a.wav -o aired --amount 1 --quiet");
    EXPECT_EQ(made.status, 0) << made.err;
    struct stat st;
    ASSERT_EQ(stat(at("aired").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(files("aired"), std::set<std::string>{"a.wav"});

    const Result deeper = run(q("a.wav") + " -o " + q("not/yet") + " --amount 1");
    EXPECT_EQ(deeper.status, 1) << deeper.err;
    EXPECT_NE(deeper.err.find("does not exist"), std::string::npos) << deeper.err;
    EXPECT_EQ(std::count(deeper.err.begin(), deeper.err.end(), '\n'), 1) << deeper.err;
    EXPECT_EQ(files().count("not"), 0u);

    const Result failed = sh("umask 022 && cd '" + dir + "' && " + tool() + " a.wav broken.wav -o kept --amount 1 --quiet");
    EXPECT_EQ(failed.status, 1) << failed.err;
    ASSERT_EQ(stat(at("kept").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(files("kept"), std::set<std::string>{"a.wav"});
}

TEST_F(RenderTool, DemoObeysNoClobberAndRefusesToRunWithoutBeingAsked) {
    const Result bare = sh("cd '" + dir + "' && " + tool());
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("usage"), std::string::npos) << bare.err;
    EXPECT_TRUE(files().empty()) << "no arguments wrote files";

    ASSERT_EQ(sh("cd '" + dir + "' && " + tool() + " --demo --quiet").status, 0);
    EXPECT_EQ(files("dav-demo"),
              (std::set<std::string>{"dav-demo-dry.wav", "dav-demo-wet.wav", "dav-demo-spectrum.svg"}));
    ASSERT_EQ(run("--demo=" + q("elsewhere") + " --quiet").status, 0);
    EXPECT_EQ(files("elsewhere").size(), 3u);
    const auto before = snapshot(at("dav-demo"));
    const Result again = sh("cd '" + dir + "' && " + tool() + " --demo -n --quiet");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
    EXPECT_EQ(snapshot(at("dav-demo")), before);
}

}  // namespace
