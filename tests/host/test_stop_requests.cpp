// SPDX-License-Identifier: GPL-2.0-or-later
// A stop asked for before play (Ctrl+C, SIGTERM, a closed terminal) is acted
// on wherever the program is: reading option files (here slow ones), reading
// the pilot's name from input that never ends, waiting for a key on a pipe
// that stays silent. Each case runs in a child that the stop ends; the
// signal comes from another thread, as it may come to any thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/options.h"
#include "core/platform.h"
#include "host/host.h"
#include "support/scratch_folder.h"

namespace starwake::host {
namespace {

namespace fs = std::filesystem;

using testing::readWholeFile;

TEST(StopRequests, AStopBeforePlayIsActedOnAtEveryWait) {
    const testing::ScratchFolder scratch("stops");
    const fs::path& dir = scratch.path();
    int silent[2];
    ASSERT_EQ(::pipe(silent), 0);
    const struct {
        const char* place;
        int sig;
        int input;  // standard input of the child
        std::function<void()> wait;
    } cases[] = {
        {"reading option files", SIGTERM, -1,
         [] {
             // 64 files of 50 ms each: three seconds if the stop were left
             // for later.
             optionFileLoader = [](const char*, FileReader* reader) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
                 return reader->openText("-Fa -Fa", OPTION_FILE_SIZE_MAX, OPTION_FILE_SIZE_MAX);
             };
             char name[] = "starwake", file[] = "-Fa";
             char* argv[] = {name, file, nullptr};
             loadOptions(2, argv);
         }},
        {"reading a line from /dev/zero", SIGINT, ::open("/dev/zero", O_RDONLY),
         [] {
             char line[16];
             consoleHooks.readLine(line, sizeof line);
         }},
        {"waiting for a key on a silent pipe", SIGHUP, silent[0],
         [] { consoleHooks.waitKey(KEY_WAIT_FOREVER); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::chdir(dir.c_str()) != 0) std::_Exit(126);
            const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, STDERR_FILENO);
            if (c.input >= 0) ::dup2(c.input, STDIN_FILENO);
            HostOptions options;
            options.headless = true;
            startHost(options);
            const int sig = c.sig;
            std::thread([sig] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ::kill(::getpid(), sig);
            }).detach();
            c.wait();
            std::_Exit(0);  // the stop was not acted on
        }
        int status = 0;
        pid_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((done = ::waitpid(child, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the stop was ignored";
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        EXPECT_NE(readWholeFile(dir / "err.txt")
                      .find(std::string("starwake: stopped (SIG") + sigabbrev_np(c.sig) + ")"),
                  std::string::npos)
            << readWholeFile(dir / "err.txt");
        if (c.input >= 0 && c.input != silent[0]) ::close(c.input);
    }
    ::close(silent[0]);
    ::close(silent[1]);
}

}  // namespace
}  // namespace starwake::host
