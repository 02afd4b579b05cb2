// Duktape as one compilation unit with the one addition that needs its
// internals: asking the running script to stop at its next instruction.
// The heap limit is met in the allocator, outside the executor; without
// this a script that catches the failed allocations would go on for up to
// Duktape's 256K instructions between interrupts, each failure costing ten
// collections of the whole heap.
#include "duktape.cpp"

extern "C" void zarvo_duk_interrupt_soon(duk_context* ctx) {
  duk_hthread* thread = ctx && ctx->heap ? ctx->heap->curr_thread : NULL;
  if (!thread) return;
  // As Duktape forces an interrupt itself, keeping its instruction count.
  thread->interrupt_init -= thread->interrupt_counter;
  thread->interrupt_counter = 0;
}
