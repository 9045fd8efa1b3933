// The step interpreter of the testhost program (the command language is described in hostprocess.h).
#pragma once

#include "core/stdafx.h"

#include <string>
#include <vector>

// Runs the steps in order, appending each step's output line(s) (UTF-8) to out. With emit, each step's
// output is handed to it as soon as the step ends and out is emptied (so a crash keeps what came before).
// Returns the exit status: 0, or 2 after a usage error or a step that lacks its library or object.
int RunHostSteps(const std::vector<std::wstring>& args, std::string& out,
                 void (*emit)(const std::string& text) = nullptr);
