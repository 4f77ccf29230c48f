#pragma once

namespace sc {
// Parses the command line and runs the game; returns the process exit code.
int runApp(int argc, char** argv);
}  // namespace sc
