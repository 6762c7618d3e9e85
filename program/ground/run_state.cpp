#include "program/ground/run_state.h"

// Constant-initialised: no constructor runs for it, in any build. KVNX.COM
// (KVNX_STATE_OUTSIDE_IMAGE) keeps it with the data that its start-up
// clears (com.ld): korvanex_main gives it its first values from run_start
// before anything reads it, so the image does not carry them twice.
#if defined(KVNX_STATE_OUTSIDE_IMAGE)
[[gnu::section(".run_state")]]
#endif
constinit RunState state{};
Pc *machine = nullptr;
