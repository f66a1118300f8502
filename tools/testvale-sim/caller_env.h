#pragma once

#include <QString>

#include <optional>

namespace sim {

// The value of `name` in the environment of the program that started this one (the parent
// process), as that program was started. pkexec replaces itself with the tool, so for a run
// it let through this is the program that asked for the prompt: the panel. Nothing where the
// platform does not let one read it (caller_env_linux.cpp reads it; caller_env_other.cpp
// elsewhere).
std::optional<QString> callerVariable(const QString &name);

// Gives this process the name the system lists it by (where the platform lets one set it),
// so a helper process is not taken for the exam server.
void setProcessName(const char *name);

} // namespace sim
