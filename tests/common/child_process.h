// SPDX-License-Identifier: GPL-3.0-or-later
// Child processes for the tests that need another user, a resource limit or a PID namespace of
// their own: each body runs in a fork, and how it ended comes back as one number.
#pragma once

#include <QTest>

#include <chrono>
#include <csignal>
#include <functional>

#include <grp.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

// What a child that could not enter a new PID namespace ends with.
inline constexpr int noPidNamespace = 125;

// How a child ended: its exit code, or 128 + the signal that ended it, as a shell reports it.
inline int outcomeOf(int status)
{
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// What a child whose body threw ends with.
inline constexpr int bodyThrew = 124;

// Forks; the child runs body and ends with what it returns (bodyThrew when it throws), skipping
// the exit handlers of the test's own process (the leak checker's among them).
inline pid_t startChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        int outcome = bodyThrew;
        try {
            outcome = body();
        } catch (...) {
        }
        ::_exit(outcome);
    }
    return child;
}

// Waits for the child, polling, until the deadline; one still running then is killed and
// reported as -1, so that a hang fails the test instead of stalling it.
inline int waitForChild(pid_t child, std::chrono::milliseconds deadline)
{
    int status = 0;
    const bool ended = QTest::qWaitFor(
        [&] { return ::waitpid(child, &status, WNOHANG) == child; }, int(deadline.count()));
    if (ended)
        return outcomeOf(status);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

inline int runChild(const std::function<int()>& body,
    std::chrono::milliseconds deadline = std::chrono::seconds(120))
{
    return waitForChild(startChild(body), deadline);
}

// From here on the process is user uid (group uid, no other groups); only root may do this.
inline bool becomeUser(uid_t uid)
{
    return ::setgroups(0, nullptr) == 0 && ::setresgid(gid_t(uid), gid_t(uid), gid_t(uid)) == 0
        && ::setresuid(uid, uid, uid) == 0;
}

// A user id that no account and no other test's process has: derived from this process's id.
inline uid_t userOfItsOwn() { return uid_t(40000 + ::getpid() % 20000); }

// Runs body in a new PID namespace, as its process 1, or as its process 2 under a first process
// that only waits for it; ends with what body returns, or noPidNamespace where the system allows
// none. Call it in a child: the caller's later children, not the caller, enter the namespace.
inline int inNewPidNamespace(const std::function<int()>& body, bool asSecond)
{
    if (::unshare(CLONE_NEWPID) != 0)
        return noPidNamespace;
    const pid_t first = startChild([&] {
        if (!asSecond)
            return body();
        int status = 0;
        ::waitpid(startChild(body), &status, 0);
        return outcomeOf(status);
    });
    int status = 0;
    ::waitpid(first, &status, 0);
    return outcomeOf(status);
}
