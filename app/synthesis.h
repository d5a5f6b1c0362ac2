// The synthesis flow behind "合成": posts the text and the chosen voice to the speech service and
// shows the answer, the MP3 address in the address box or the service's message in a box.
//
//   synthesize(window.controls());   // returns at once; the answer shows later
//
// The text and the voice are read when it is called; the exchange and the reading of the answer
// run beside the window, which keeps answering meanwhile with "合成" disabled and the busy
// pointer over it. Once they end, both are given back and the answer shows. Should the window
// close first, nothing shows.
//
// Nothing stops a run early: an unreachable service, a failed exchange or an answer that is not
// JSON all read as an answer whose "code" and "data" are empty, which shows an empty message box.
// The address box changes only on success ("code" reads exactly "0").
#pragma once

#include "app/main_window_controls.h"

extern const char BROWSER_USER_AGENT[];

void synthesize(const MainWindowControls& controls);
