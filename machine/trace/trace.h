// SPDX-License-Identifier: MIT
// The trace of a run (--trace): one line per event, stamped with machine time
// and the true date and time, so that why a row of the results came out as it
// did can be read from the trace alone. Like events in a row (a read loop, a
// file copied byte by byte) make one line with a count.
//
// The trace keeps its state in the machine record, which a program's child
// process shares, and writes each line with one write() to a descriptor that
// the child shares too.
#pragma once

#include <string_view>

#include "dos/dos_machine.h"
#include "text/key_names.h"
#include "trace/trace_state.h"

namespace machine {

// Starts the trace on `fd` (kept open by the caller) with the power-on line.
void trace_begin(TraceState& t, DosMachine& m, int fd, std::string_view power_on_text);
// A line from the host (the outcome at the end, the summary of a run).
void trace_line(TraceState& t, DosMachine& m, std::string_view text);
// Writes what is held back; the trace stays on.
void trace_release(TraceState& t, DosMachine& m);
// What the machine's trace hook passes on: one event of its layers.
void trace_event(TraceState& t, DosMachine& m, const TraceEvent& event);

}  // namespace machine
