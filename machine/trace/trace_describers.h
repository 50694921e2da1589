// SPDX-License-Identifier: MIT
// What each layer's events mean, said through the trace's writer. The chip's
// describer knows the clock chip and the BIOS time services; the DOS one the
// INT 21h functions (from DOS's own table), its clock and the keys it gives.
#pragma once

#include <string>

#include "bios/services.h"
#include "trace/trace_writer.h"

namespace machine {

// ---- the clock chip and the BIOS over it ----
void describe_port_in(TraceWriter& w, int port, int value);
void describe_port_out(TraceWriter& w, int port, int value);
// INT 1Ah's clock functions; INT 16h's key reads.
void describe_bios_time(TraceWriter& w, const ServiceCall& call, const BiosFunction& f, const Registers& out);
void describe_bios_key(TraceWriter& w, const BiosFunction& f, const Registers& out);
// What POST (or the boot fix, `who`) found in the chip and wrote to it.
void describe_post(TraceWriter& w, const char* who);
// The registers changed since `before`: "0x09 (year) 0x99 -> 0x00, ...".
std::string chip_changes_since(const DosMachine& m, const Rtc& before);
std::string chip_date_text(const DosMachine& m);
// After a write the chip holds what was written: not a date moving on.
void chip_date_written(TraceWriter& w);

// ---- DOS ----
bool dos_call_writes_chip(const Registers& in);
void describe_dos_begin(TraceWriter& w, ServiceCall& call);
void describe_dos_end(TraceWriter& w, const ServiceCall& call, const Registers& out);
void describe_dos_clock_start(TraceWriter& w);

}  // namespace machine
