#pragma once
// The command-line tool: the same engine as the window, driven from a shell.
#include <QStringList>
#include <QTextStream>

namespace mx {

// Runs one command line (without the program name). Output goes to out,
// messages and errors to err. Exit status: see tools/cli/CliRunner.h.
int runCli(const QStringList& args, QTextStream& out, QTextStream& err);

QString cliUsage();

} // namespace mx
