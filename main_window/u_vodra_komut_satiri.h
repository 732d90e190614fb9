// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: what the user asks for (a text on the terminal, or the window with a
// picture), decided from the arguments alone, before any window or display exists.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

struct CommandLine {
    enum class Action {
        OpenWindow,
        ShowHelp, // --help or -h
        ShowVersion, // --version
        RefuseOption, // an argument like an option that neither we nor Qt know
    };
    Action action = Action::OpenWindow;
    QStringList pictures; // in the order given; the window opens the first
    QString refused; // the option RefuseOption names
};

// arguments: without the program's name. Up to "--", an argument that begins with "-" is an
// option: --help, -h, --version, or one of Qt's (-platform wayland, -style=fusion, --reverse...),
// whose value is not a picture; any other is refused. The first of ours, or the refused one,
// decides. Every other argument, and everything after "--", is a picture: "-x.png" opens as
// "vodra -- -x.png".
CommandLine parseCommandLine(const QStringList& arguments);

// How many of arguments stand before the "--" that ends the options (all of them without one).
qsizetype optionCount(const QStringList& arguments);

// argv[1] to argv[argc - 1], read as the system's encoding.
QStringList argumentsOf(int argc, const char* const* argv);

// What a terminal action prints (ending in a line break), where, and the status the program
// exits with: help and version on standard output with 0, a refused option's name and the usage
// on standard error with 2. Empty text for OpenWindow.
struct TerminalAnswer {
    QString text;
    std::FILE* stream = stdout;
    int status = 0;
};
TerminalAnswer terminalAnswer(const CommandLine& asked);
