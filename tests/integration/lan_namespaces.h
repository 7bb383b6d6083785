// SPDX-License-Identifier: GPL-2.0-or-later
// A LAN of its own for the tests: machines that are network namespaces,
// made without privileges and torn down with the test, so that games and
// finders meet on real interfaces and real broadcasts and never touch the
// interfaces of the machine the tests run on.
//
// One hub process runs `unshare -rnm`: root in a new user namespace, with a
// network namespace and a mount namespace of its own. Inside it a bridge
// "lan0" stands for the LAN's switch, and each machine is a network
// namespace made with `ip netns` (under a /run of the hub's own) joined to
// the bridge by a veth pair: "eth0" inside, at 10.77.0.N/24 for machine N
// (counted from 1), with its loopback up. The hub namespace itself has only
// its loopback and the address-less bridge: a lone machine for loopback
// tests. Root in the namespaces may bind ports below 1024, so a game there
// can use its own ports.
//
// Programs started on a machine (spawnOn, runOn) enter the hub's user and
// mount namespaces with nsenter and the machine's network namespace with
// `ip netns exec`; both exec in place, so the pid is the program's own and
// a signal reaches it directly. Every wait is bounded. The hub ends when
// its standard input closes (the destructor, or the test process dying),
// and the namespaces go with it once the programs on them have ended.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "integration/child_game.h"
#include "integration/run_game.h"

namespace starwake::testing {

class LanNamespaces {
public:
    static constexpr int HUB = 0;  // the machine number of the hub's own namespace

    LanNamespaces() = default;
    LanNamespaces(const LanNamespaces&) = delete;
    LanNamespaces& operator=(const LanNamespaces&) = delete;
    ~LanNamespaces() { stop(); }

    // Whether this system lets an unprivileged user make a user and network
    // namespace at all (some forbid it); a test without it is skipped.
    static bool available() {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("unshare", "unshare", "-rn", "ip", "link", "set", "lo", "up", nullptr);
            std::_Exit(127);
        }
        int status = 0;
        return waitBounded(pid, &status, 5.0) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Makes the LAN with machines 1 to count. False with what went wrong.
    bool start(int count, std::string* error) {
        std::string script =
            "set -e\n"
            "mount -t tmpfs tmpfs /run\n"
            "mkdir -p /run/netns\n"
            "ip link set lo up\n"
            "ip link add lan0 type bridge\n"
            "ip link set lan0 up\n";
        for (int n = 1; n <= count; ++n) {
            const std::string m = machineName(n);
            script += "ip netns add " + m + "\n" + "ip link add h" + m +
                      " type veth peer name eth0 netns " + m + "\n" + "ip link set h" + m +
                      " master lan0 up\n" + "ip -n " + m + " link set lo up\n" + "ip -n " + m +
                      " addr add " + address(n) + "/24 broadcast + dev eth0\n" + "ip -n " + m +
                      " link set eth0 up\n";
        }
        // The bridge forwards at once (no learning delay on a fresh port).
        script += "echo ready\nread line || true\n";
        int toHub[2];
        int fromHub[2];
        if (::pipe2(toHub, O_CLOEXEC) != 0 || ::pipe2(fromHub, O_CLOEXEC) != 0) {
            *error = "no pipes for the hub";
            return false;
        }
        std::fflush(nullptr);
        hub_ = ::fork();
        if (hub_ == 0) {
            ::dup2(toHub[0], 0);
            ::dup2(fromHub[1], 1);
            ::dup2(fromHub[1], 2);
            ::execlp("unshare", "unshare", "-rnm", "--propagation", "private", "sh", "-c",
                     script.c_str(), nullptr);
            std::_Exit(127);
        }
        ::close(toHub[0]);
        ::close(fromHub[1]);
        hubInput_ = toHub[1];
        const std::string said = readUntil(fromHub[0], "ready\n", 10.0);
        ::close(fromHub[0]);
        if (said.find("ready\n") == std::string::npos) {
            *error = "the LAN was not made: " + said;
            stop();
            return false;
        }
        count_ = count;
        return true;
    }

    int count() const { return count_; }

    // Machine n's address on the LAN.
    static std::string address(int n) { return std::string("10.77.0.").append(std::to_string(n)); }
    static std::string machineName(int n) { return std::string("m").append(std::to_string(n)); }

    // The command line that runs program with args on machine n (HUB: the
    // hub's lone namespace), in the directory dir.
    std::vector<std::string> commandOn(int n, const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::filesystem::path& dir) const {
        std::vector<std::string> line = {"-t", std::to_string(hub_),     "-U",
                                         "-m", "--preserve-credentials", "--wd=" + dir.string()};
        if (n == HUB) {
            line.insert(line.begin() + 4, "-n");
        } else {
            for (const char* word : {"ip", "netns", "exec"}) line.emplace_back(word);
            line.push_back(machineName(n));
        }
        line.push_back(program);
        line.insert(line.end(), args.begin(), args.end());
        return line;
    }

    // Starts program on machine n as spawnProgram does (output into files
    // in dir); returns its pid.
    pid_t spawnOn(int n, const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& dir, const std::string& outFile = ".stdout",
                  const std::string& errFile = ".stderr", int stdinFd = -1) const {
        return spawnProgram("nsenter", commandOn(n, program, args, dir), dir, stdinFd, -1, outFile,
                            errFile);
    }

    // Starts the game (STARWAKE_EXE) on machine n as startGame does:
    // output into dir/.out and dir/.err, standard input from stdinFd.
    void startGameOn(ChildGame* game, int n, const std::vector<std::string>& args,
                     const std::filesystem::path& dir, int stdinFd = -1) const {
        game->dir = dir;
        std::filesystem::remove(dir / ".out");
        std::filesystem::remove(dir / ".err");
        game->pid = spawnOn(n, STARWAKE_EXE, args, dir, ".out", ".err", stdinFd);
    }

    // Runs program on machine n to its end, at most seconds (then it is
    // killed and the status is -1).
    GameRun runOn(int n, const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& dir, double seconds) const {
        const pid_t pid = spawnOn(n, program, args, dir);
        GameRun run;
        int status = 0;
        if (waitBounded(pid, &status, seconds)) {
            if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) run.exitStatus = 128 + WTERMSIG(status);
        }
        run.out = readFile(dir / ".stdout");
        run.err = readFile(dir / ".stderr");
        return run;
    }

    // Waits up to seconds for child pid to end; false (and the child
    // killed) when it did not.
    static bool waitBounded(pid_t pid, int* status, double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (::waitpid(pid, status, WNOHANG) == pid) return true;
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, status, 0);
        return false;
    }

    // Waits up to seconds until the file holds text.
    static bool waitForText(const std::filesystem::path& file, const std::string& text,
                            double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (readFile(file).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Ends the hub (the namespaces go once nothing runs on them).
    void stop() {
        if (hubInput_ >= 0) ::close(hubInput_);
        hubInput_ = -1;
        if (hub_ > 0) {
            int status = 0;
            waitBounded(hub_, &status, 5.0);
        }
        hub_ = -1;
        count_ = 0;
    }

private:
    // What fd gives until text has come, it closes, or seconds pass.
    static std::string readUntil(int fd, const std::string& text, double seconds) {
        std::string got;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (got.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[512];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    pid_t hub_ = -1;
    int hubInput_ = -1;
    int count_ = 0;
};

}  // namespace starwake::testing
