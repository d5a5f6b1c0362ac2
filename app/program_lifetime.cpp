#include "app/program_lifetime.h"

#include "app/exit_routines.h"
#include "app/service_endpoint.h"
#include "app/voice_catalogue.h"
#include "platform/automation/automation_host.h"
#include "platform/http_exchange/http_exchange.h"
#include "window_system/window_system.h"

void start_program() {
  platform::ole_initialize();
  load_service_endpoint();
  create_voice_catalogue();
  register_exit_routine(destroy_voice_catalogue);
}

void finish_program() {
  // A synthesis still under way when the window closed is of no more use: its exchange ends now,
  // so that its thread can finish before the program does.
  platform::abandon_http_exchanges();
  run_exit_routines();
  platform::ole_uninitialize();
  end_program(0);
}
