#pragma once
// The command-line tool: the same engine as the window, driven from a shell.
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace mx {

// Runs one command line (without the program name). Output goes to out,
// messages and errors to err. Exit status: see tools/cli/CliRunner.h.
// `started` runs once the command line is found right, before the command
// does anything: help texts and usage errors leave no trace elsewhere.
int runCli(const QStringList& args, QTextStream& out, QTextStream& err, const std::function<void()>& started = {});

QString cliUsage();

} // namespace mx
