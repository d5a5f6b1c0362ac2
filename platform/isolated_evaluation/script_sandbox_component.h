// The script sandbox component, "TtsTool.ScriptSandbox": evaluates untrusted script text in a
// child process (isolated_evaluation.h) for late-bound callers, who reach no process functions.
//
// Members (names match in any letter case):
//   Evaluate  method(script): the JSON text of the script's value, as the child writes it
//             (ASCII); the call fails when the evaluation fails, is stopped at its limits, or
//             gives a value that JSON cannot carry.
// The text comes from a process that ran hostile code: callers check it before they use it.
//
//   ObjectRef sandbox = create_object("TtsTool.ScriptSandbox");
//   // Evaluate("[1, 2].concat([3])") gives "[1,2,3]"; Evaluate("for (;;) {}") fails after 2 s
#pragma once

#include "platform/automation/automation_host.h"

namespace platform {

inline constexpr const char* SCRIPT_SANDBOX_PROG_ID = "TtsTool.ScriptSandbox";

ObjectRef make_script_sandbox();

}  // namespace platform
