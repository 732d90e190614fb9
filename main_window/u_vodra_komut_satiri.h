// The command line: what the user asks for (a text on the terminal, or the window with a
// picture), decided from the arguments alone, before any window or display exists.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
    enum class Action {
        OpenWindow,
        ShowHelp, // --help or -h
        ShowVersion, // --version
    };
    Action action = Action::OpenWindow;
    QStringList pictures; // in the order given; the window opens the first
};

// arguments: without the program's name. Up to "--", --help, -h and --version are options
// (the first one decides); every other argument, and everything after "--", is a picture, so a
// file called "-x.png" opens as before.
CommandLine parseCommandLine(const QStringList& arguments);

// How many of arguments stand before the "--" that ends the options (all of them without one).
qsizetype optionCount(const QStringList& arguments);

// argv[1] to argv[argc - 1], read as the system's encoding.
QStringList argumentsOf(int argc, const char* const* argv);

// The text a terminal action prints, ending in a line break; empty for OpenWindow.
QString terminalAnswer(CommandLine::Action action);
