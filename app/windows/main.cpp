// tts-tool on Windows: type a text, pick a voice, press "合成" and get an MP3 address from the
// speech service; "播放" opens it and "复制" copies it. This is the Win32 front end: the program's
// life is app/program_lifetime.h, its window app/windows/main_window.h.
#include "app/program_lifetime.h"
#include "app/voice_catalogue.h"
#include "app/windows/main_window.h"
#include "runtime/fatal_error.h"
#include "window_system/window_system_win32.h"

int main() {
  open_window_system();
  start_program();
  {
    MainWindow window;
    if (!window.create()) fatal_error(0, "载入启动窗口失败");
    handle_window_created(window.controls().voice_list);
    window.show();
    run_message_loop(window);
  }
  finish_program();
}
