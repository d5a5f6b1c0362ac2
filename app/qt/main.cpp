// tts-tool on Linux: type a text, pick a voice, press "合成" and get an MP3 address from the
// speech service; "播放" opens it and "复制" copies it. This is the Qt front end: the program's
// life is app/program_lifetime.h, its window app/qt/main_window.h.
#include <memory>

#include <QApplication>

#include "app/program_lifetime.h"
#include "app/qt/main_window.h"
#include "app/voice_catalogue.h"
#include "runtime/fatal_error.h"
#include "window_system/window_system_qt.h"

int main() {
  start_program();
  {
    const std::unique_ptr<QApplication> application = open_window_system();
    // A window nobody can see or close would leave the program running for nothing.
    if (!window_system_has_display()) fatal_error(0, "载入启动窗口失败");
    MainWindow window;
    handle_window_created(window.controls().voice_list);
    window.show();
    application->exec();
  }
  finish_program();
}
