// The program's life around its window, the same for every front end: what comes before the window
// is created, and the normal end after its message loop.
//
//   start_program();                        // before anything else
//   ... open the window system, create the window, handle_window_created, message loop ...
//   finish_program();                       // does not return
//
// A fatal error ends the program on its own path (fatal_error), past finish_program.
#pragma once

// Initialises the calling thread (the window's) for automation, fixes the service's endpoint (a
// bad setting file ends the program there), creates the voice catalogue and registers its
// destruction as an exit routine.
void start_program();

// Abandons every HTTP exchange still in flight, runs the exit routines, releases the thread's
// automation and ends the process with exit code 0. A synthesis still running beside the window
// gets the short grace of end_program, then is not waited for.
[[noreturn]] void finish_program();
