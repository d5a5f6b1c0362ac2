// Identifiers of the program's resources (tts-tool.rc), shared with the code that loads them.
#pragma once

#define TTS_PROGRAM_ICON 1
