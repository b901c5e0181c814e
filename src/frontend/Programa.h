#pragma once

namespace travio {

// The process frame: banner, one command, and the last-resort error line. Always returns 0:
// outcomes travel as text.
int ExecutarPrograma(int argc, char** argv);

}  // namespace travio
