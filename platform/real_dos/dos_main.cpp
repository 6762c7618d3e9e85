// KVNX.COM: the program's own code on the real machine's services.
#include "platform/real_dos/dos_pc.h"
#include "platform/real_dos/startup.h"
#include "program/run/main_sequence.h"

namespace {
constinit DosPc real_pc;
}

extern "C" void com_main() { korvanex_main(real_pc); }
