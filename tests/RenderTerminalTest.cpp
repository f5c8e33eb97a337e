// dav-render on a terminal: its progress line under a pseudo-terminal 40
// columns wide, Ctrl-C typed at it, and no progress line anywhere else.
// GCC 12 warns inside libstdc++'s <regex> when inlining under the sanitizers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <chrono>
#include <regex>

#include "RenderToolFixture.h"
#include "tools/render/Progress.h"

namespace {

// What a terminal shows: each line as the last redraw left it, the
// cursor-control sequences taken out.
std::vector<std::string> segments(const std::string& screen) {
    // The pattern takes an escape byte, a bracket, digits or semicolons and one closing letter, so
    // "\x1b[2K" disappears whole. Left in, those bytes would count as columns when a test measures
    // a line's length.
    const std::string plain = std::regex_replace(screen, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
    std::vector<std::string> parts;
    std::string part;
    for (char c : plain) {
        // A carriage return ends a part just as a newline does, so successive redraws of one line
        // become separate parts. The terminal's "\r\n" would give an empty part between the two,
        // which the check below drops.
        if (c == '\r' || c == '\n') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// A test calls start, then readUntil as often as it likes, then finish, which reaps the child and
// closes the terminal that all three share through `master`.
class RenderTerminal : public RenderTool {
protected:
    // Starts dav-render with stderr on a new pseudo-terminal `columns` wide
    // (its controlling terminal), stdin from `input` and stdout to `output`.
    pid_t start(const std::vector<std::string>& args, int columns, int input, const std::string& output) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = static_cast<unsigned short>(columns);
        std::vector<std::string> argv{DAV_RENDER_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        // The pointers lead into the strings of `argv`, so they are gathered only once that vector
        // has stopped growing. execv needs the null pointer at the end.
        std::vector<char*> pointers;
        for (std::string& a : argv) pointers.push_back(&a[0]);
        pointers.push_back(nullptr);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // forkpty puts the child's three standard streams on the new terminal. The two dup2 calls
        // then move stdin and stdout away, which leaves stderr alone there.
        const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            dup2(input, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            execv(pointers[0], pointers.data());
            // Reached only if execv fails. _exit ends the child at once, so that it does not go on
            // running the tests as a second copy of the parent.
            _exit(127);
        }
        close(out);
        return pid;
    }
    // Reads what the terminal shows until `until` appears or the child ends.
    std::string readUntil(const std::string& until, std::string screen = "") {
        // After 60 seconds the text gathered so far is returned without a failure, so a caller
        // must check that what it waited for is there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            // The search comes before the read, so text already passed in as `screen` counts. An
            // empty `until` never matches, and the loop then runs until the child ends or time is
            // up.
            if (!until.empty() && screen.find(until) != std::string::npos) break;
            pollfd p{master, POLLIN, 0};
            // Waking every 100 ms lets the deadline be checked even while the child writes
            // nothing.
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;  // the child has gone
            screen.append(buffer, static_cast<std::size_t>(n));
        }
        return screen;
    }
    int finish(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
        // A death by signal is reported the way a shell does it: SIGINT, number 2, becomes 130.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int master = -1;
};

TEST_F(RenderTerminal, ProgressFitsFortyColumnsAndCtrlCEndsItsLine) {
    // Some sandboxes offer no pseudo-terminals; a trial pair tells that apart from a failure of
    // the program.
    int probe, replica;
    if (openpty(&probe, &replica, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminals here";
    close(probe), close(replica);
    writeSound("in.wav", interleave(musicLike(48000)), 2);
    ASSERT_EQ(sh("printf mine > " + q("precious.wav")).status, 0);
    // A pipe that the test holds open: the render waits for more audio
    // until Ctrl-C comes.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t pid = start({"-", at("precious.wav"), "--amount", "1", "--plot", at("p.svg")}, 40, pipe[0],
                            at("stdout"));
    // With its own read end closed, the test is no reader of this pipe, so the write below cannot
    // wait forever on a child that has died.
    close(pipe[0]);
    const std::string wav = slurp(at("in.wav"));
    ASSERT_EQ(write(pipe[1], wav.data(), wav.size()), static_cast<ssize_t>(wav.size()));
    std::string screen = readUntil("real time");
    ASSERT_NE(screen.find("real time"), std::string::npos) << screen;
    // The terminal itself turns byte 3 into SIGINT for its foreground processes. That works
    // because forkpty made it the child's controlling terminal.
    ASSERT_EQ(write(master, "\x03", 1), 1);  // Ctrl-C, as typed
    screen = readUntil("", screen);
    // The write end stays open until the child's output is over, so the render cannot have stopped
    // because its input ended.
    close(pipe[1]);
    EXPECT_EQ(finish(pid), 130);
    const std::vector<std::string> lines = segments(screen);
    ASSERT_FALSE(lines.empty());
    // The limit is one less than the 40 columns, which keeps the last column free.
    for (const std::string& l : lines) EXPECT_LE(l.size(), 39u) << "'" << l << "' wraps at 40 columns";
    EXPECT_EQ(lines.back(), "dav-render: interrupted");
    // No carriage return may stand between the speed and the line's end except the one before the
    // newline: the progress line must be finished, not overwritten by the message.
    EXPECT_TRUE(std::regex_search(screen, std::regex("[0-9]:[0-9][0-9] elapsed +[0-9.]+x real time[^\r\n]*\r?\n"))) << screen;
    EXPECT_EQ(slurp(at("precious.wav")), "mine");
    // Neither p.svg nor a partly written file may be left behind by the interrupted run.
    EXPECT_EQ(files(), (std::set<std::string>{"in.wav", "precious.wav", "stdout"}));
}

TEST_F(RenderTerminal, ProgressShowsPercentageElapsedSpeedAndTimeLeftForAFile) {
    // This is ten seconds at 48 kHz from a named file, so the total is known and a percentage can
    // be shown.
    writeSound("in.wav", interleave(musicLike(480000)), 2);
    const pid_t pid = start({at("in.wav"), at("out.wav"), "--amount", "1"}, 100, open("/dev/null", O_RDONLY), at("stdout"));
    const std::string screen = readUntil("");
    EXPECT_EQ(finish(pid), 0);
    EXPECT_TRUE(std::regex_search(screen, std::regex("\\[[#-]+\\] +[0-9]+%  [0-9]:[0-9][0-9] elapsed  [0-9.]+x real time")))
        << screen;
    EXPECT_NE(screen.find("in.wav -> "), std::string::npos) << "the summary follows";
}

TEST_F(RenderTerminal, NoProgressLineWhereStderrIsNoTerminal) {
    writeSound("in.wav", interleave(musicLike(96000)), 2);
    const Result r = run(q("in.wav") + " " + q("out.wav") + " --amount 1");
    EXPECT_EQ(r.status, 0);
    // Redrawing a line takes a carriage return, so finding none shows that no progress was drawn.
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
}

TEST(ProgressLine, FitsEveryWidthAndDropsWhatDoesNotFit) {
    // A total of 0.0 stands for a length that is not known, as with a stream; 12 files stand for a
    // batch.
    for (int columns = 1; columns <= 200; ++columns)
        for (double total : {0.0, 600.0})
            for (int files : {1, 12}) {
                const std::string line = Progress::line(columns, 3725.0, 312.5, total, 3, files);
                // At one column the limit would be zero, so it is held at one character.
                EXPECT_LE(line.size(), static_cast<std::size_t>(std::max(1, columns - 1))) << columns << ": " << line;
            }
    // 300 of 600 seconds is 50%; 300 seconds done in 10 is 30.0x; the other 300 at that speed take
    // 10 more, hence "0:10 left".
    EXPECT_NE(Progress::line(200, 10.0, 300.0, 600.0, 0, 1).find("]  50%  0:10 elapsed  30.0x real time  0:10 left"),
              std::string::npos);
    EXPECT_EQ(Progress::line(200, 0.0, 0.0, 600.0, 0, 1).find("left"), std::string::npos) << "no speed yet";
    // With no total there is nothing to draw a bar, a percentage or a time left from, so only
    // elapsed time and speed remain.
    EXPECT_EQ(Progress::line(40, 10.0, 300.0, 0.0, 0, 1), "0:10 elapsed  30.0x real time");
}

}  // namespace
