// SPDX-License-Identifier: MIT
#include "cli/option_table.h"

#include "cli/option_values.h"
#include "text/floppy_fault.h"
#include "text/key_names.h"

namespace machine::cli {
namespace {

using Read = std::optional<std::string>;

// A filled Read is a usage error and an empty one means success. For option "cpu" and value "z80"
// the text begins "--cpu: 'z80' ", and is_not completes the sentence, so it has to start with a
// verb.
Read bad(const char* option, const std::string& value, const char* is_not) {
    return std::string("--") + option + ": '" + value + "' " + is_not;
}

// Row order is the order of both --help and the manual's table. The initialisers go by position
// and most fields are const char*, so two swapped strings would still compile. The readers capture
// nothing, which lets them convert to the plain function pointer in OptionRow. They do not look at
// takes or only_with: those are data for whoever walks the rows.
constexpr OptionRow kRows[] = {
    {"machine", 0, "NAME", Takes::once, "a machine name", nullptr,
     "machine profile (default y2k-ready; see --list-machines)", "a profile",
     "the machine to power on; `--list-machines` shows each", "`y2k-ready`",
     [](RunRequest& r, const std::string& v) -> Read {
         // Kept as typed; this reader does not check that a machine of that name exists.
         r.machine = v;
         return std::nullopt;
     }},
    {"set", 0, "KEY=VALUE", Takes::repeated, "a setting KEY=VALUE", nullptr,
     "override one behaviour of the profile (repeatable)", "a setting",
     "changes one behaviour of the machine (repeatable); with `--matrix`, `--set KEY` or `KEY=*` runs every value of KEY",
     "none",
     [](RunRequest& r, const std::string& v) -> Read {
         // Appended in the order given, repeats included. The text is not split here, so a bare
         // KEY, as --matrix takes it, passes through this reader as well.
         r.settings.push_back(v);
         return std::nullopt;
     }},
    {"list-machines", 0, "", Takes::nothing, "", nullptr,
     "list the machines (one line each: what sets it apart) and the\n"
     "keys of --set; with --machine NAME, every setting of that one",
     "",
     "lists each machine on a line with the settings in which it differs from `y2k-ready`, and every `--set` key with its values; with `--machine NAME` (and any `--set`), that machine whole: what it models and every setting",
     "",
     [](RunRequest& r, const std::string&) -> Read {
         // The readers of options without a value leave the second parameter unnamed and just
         // raise a flag. They have nothing to refuse and return an empty Read.
         r.list_machines = true;
         return std::nullopt;
     }},
    {"floppy", 0, "DIR", Takes::once, "a directory", nullptr,
     "host directory that is drive A: (empty or new: a fresh test disk)", "a directory",
     "the host directory that is drive A:; empty or new, it becomes a fresh test disk; it keeps the PC between runs",
     "a temporary disk, removed at the end",
     [](RunRequest& r, const std::string& v) -> Read {
         // Only the path is stored; the directory is not opened or created at this point.
         r.floppy = v;
         return std::nullopt;
     }},
    {"image", 0, "FILE", Takes::once, "a floppy image", nullptr,
     "boot a floppy image (1.44 MB, 1.2 MB or 720 KB) as a PC does: its own\n"
     "DOS runs on the emulated 386; the image is written in place",
     "a file",
     "boots the floppy image as a PC boots drive A: (POST, then its boot sector); the emulated 386 runs the image's own DOS and what it runs, and its writes go to the file in place; a file that cannot be written is a write-protected disk",
     "none",
     [](RunRequest& r, const std::string& v) -> Read {
         // As with --floppy, only the name is taken here. This reader does not compare the two
         // options, so giving both is not noticed in it.
         r.image = v;
         return std::nullopt;
     }},
    {"start", 0, "\"YYYY-MM-DD HH:MM:SS[.hh]\"", Takes::once, "a date and time", nullptr,
     "true date and time at power-on", "1980 to 2099", "the true date and time at power-on, UTC", "the true time now",
     [](RunRequest& r, const std::string& v) -> Read {
         // The parse result goes straight into the request and is tested there. On a bad value
         // r.start is therefore left empty, also when it held a time before, and the error is
         // returned.
         r.start = parse_start(v);
         if (!r.start) return bad("start", v, "is not a date and time YYYY-MM-DD HH:MM:SS[.hh] from 1980 to 2099");
         return std::nullopt;
     }},
    {"keys", 0, "LIST", Takes::once, "a list of keys", nullptr,
     "scripted keys: enter,esc,space,tab,f1..f12,up,down,left,right,\n"
     "ctrl-c,ctrl-break, a single character, wait=SECONDS",
     "keys, commas between",
     "types the keys at the program's key waits; without it the PC runs in the terminal and takes your keys",
     "the terminal",
     [](RunRequest& r, const std::string& v) -> Read {
         // Given keeps the text as typed beside the value made from it; --fault, --power-off and
         // --off-for store such a pair too.
         Given<Typist> keys{v, {}};
         std::string why;
         // The loader explains itself through why, which can point at the faulty key, so the
         // message is put together here and not by bad with its fixed wording.
         if (!typist_load(keys.value, v, &why)) return "--keys: " + why;
         // Moved into the request only after loading succeeded; a refused list leaves r.keys as it
         // was.
         r.keys = std::move(keys);
         return std::nullopt;
     }},
    {"watch", 0, "", Takes::nothing, "", "keys",
     "show the run --keys types in the terminal as an interactive run\n"
     "shows it, at real speed unless --speed says otherwise",
     "",
     "shows the PC's screen and status line in the terminal while `--keys` types; the terminal's own keys go nowhere (Ctrl-C stops); only with `--keys`",
     "",
     [](RunRequest& r, const std::string&) -> Read {
         // Sets the flag without looking at r.keys. The need for --keys is stated by the row's
         // only_with, so the order of the two options does not matter to this reader.
         r.watch = true;
         return std::nullopt;
     }},
    {"speed", 0, "real|virtual|Nx", Takes::once, "a speed", nullptr,
     "machine clock speed; Nx runs real speed N times over (4x, 0.5x)",
     "`real`, `virtual`, or `Nx` (N from 0.1 to 100)",
     "the machine clock: the host's, the host's N times over, or one that moves only when the program waits",
     "`real` in the terminal and with `--watch`, `virtual` with `--keys`",
     [](RunRequest& r, const std::string& v) -> Read {
         // The two words are compared first and exactly, and only other text goes to
         // parse_speed_rate. "Real" with a capital is thus not taken as the word real.
         if (v == "real") {
             r.speed = Speed::real;
         } else if (v == "virtual") {
             r.speed = Speed::virtual_time;
         } else if (auto rate = parse_speed_rate(v)) {
             // A multiple is not a third mode: "4x" selects real speed and puts the parsed factor
             // in speed_rate. The plain words leave speed_rate alone.
             r.speed = Speed::real;
             r.speed_rate = *rate;
         } else {
             return bad("speed", v, "is not real, virtual or a multiple of real speed such as 4x (0.1x to 100x)");
         }
         return std::nullopt;
     }},
    {"screens", 0, "DIR", Takes::once, "a directory", nullptr,
     "write a snapshot at every key wait and at the end (each listed in\n"
     "DIR/centurio-snapshots.lst; the next run removes only those)",
     "a directory", "a snapshot (`NNN.txt`, `NNN.attr`, `NNN.png`) at every key wait and at the end", "none",
     [](RunRequest& r, const std::string& v) -> Read {
         // Only the directory name is kept; no snapshot is written and no old one removed while
         // options are read.
         r.screens = v;
         return std::nullopt;
     }},
    {"every-change", 0, "", Takes::nothing, "", "screens",
     "with --screens: a snapshot at every change of the screen that stands\n"
     "(each with its machine time in the list), not only at key waits",
     "",
     "a snapshot at every change of the screen that stands for 20 ms of machine time or that the program waits on, "
     "each with its machine time in `DIR/centurio-snapshots.lst`; only with `--screens`",
     "snapshots at key waits and at the end",
     [](RunRequest& r, const std::string&) -> Read {
         // Separate from r.screens: this flag says when to take snapshots, the other where they
         // go.
         r.every_change = true;
         return std::nullopt;
     }},
    {"movie", 0, "FILE", Takes::once, "a file", nullptr,
     "write the whole run as an animated GIF (- for standard output), the\n"
     "status line under the screen, each long wait shortened to 3 s",
     "a file, `-` standard output",
     "the whole run as one animated GIF: each change of the screen at its machine time, the status line under it; "
     "a screen that stands longer than 3 s is shown for 3 s, one the program waits on for a key for at least 2 s",
     "none",
     [](RunRequest& r, const std::string& v) -> Read {
         // A "-" is stored like any other name, so whoever writes the movie has to recognise it as
         // standard output.
         r.movie = v;
         return std::nullopt;
     }},
    {"report", 0, "FILE", Takes::once, "a file", nullptr, "write a JSON report at the end",
     "a file, `-` standard output", "a JSON report at the end", "none",
     [](RunRequest& r, const std::string& v) -> Read {
         // The same holds for "-" here, and --movie is not consulted: that both name standard
         // output would go unnoticed in this reader.
         r.report = v;
         return std::nullopt;
     }},
    {"fault", 0, "FAULT", Takes::repeated, "a fault", nullptr,
     "write-protect, disk-full=BYTES, fail=OP:N or critical=OP:N\n"
     "(a floppy error DOS hands to INT 24h; repeatable); with --image\n"
     "also bad-sector=N, not-ready or disk-change (INT 13h errors)",
     "`write-protect`, `disk-full=BYTES`, `fail=OP:N`, `critical=OP:N`; with `--image` also `bad-sector=N`, `not-ready`, `disk-change`",
     "a floppy fault (repeatable); with `--image`, an INT 13h error of the image: a sector that gives a CRC error, a drive never ready, the change line raised as the test starts",
     "none",
     [](RunRequest& r, const std::string& v) -> Read {
         // Filled by parse_floppy_fault when it refuses the text, and then used as the rest of the
         // message.
         std::string why;
         auto fault = parse_floppy_fault(v, &why);
         if (!fault) return "--fault: " + why;
         // Faults add up over repeated options, each with its text as typed. A refused one is not
         // added, while those read before it stay in the request.
         r.faults.push_back({v, *fault});
         return std::nullopt;
     }},
    {"power-off", 0, "WHEN", Takes::once, "a moment to cut the power", nullptr,
     "cut the power once: after-op=N (right after the program's Nth\n"
     "file operation), before-op=N, or at=SECONDS of machine time",
     "`after-op=N`, `before-op=N`, `at=SECONDS`", "cuts the power once", "none",
     [](RunRequest& r, const std::string& v) -> Read {
         // One parser handles all three forms, and the request gets text and value together, so
         // "after-op=3" can be quoted as the user wrote it.
         auto p = parse_power_off(v);
         if (!p) return bad("power-off", v, "is not after-op=N, before-op=N or at=SECONDS");
         r.power_off = Given<PowerOff>{v, *p};
         return std::nullopt;
     }},
    {"off-for", 0, "DURATION", Takes::once, "a duration", "power-off",
     "how long the power stays off (default 5s): SECONDS or 30s, 5m, 2h, 1d",
     "SECONDS or `30s`, `5m`, `2h`, `1d` (at most 366 days)", "how long the power stays off; only with `--power-off`",
     "`5s`",
     [](RunRequest& r, const std::string& v) -> Read {
         // No range is tested here: the reader relies on parse_duration to return nothing for text
         // it does not take. The limit of 366 days is also written in this row's message and
         // manual text, so a change of it has to reach those as well.
         auto t = parse_duration(v);
         if (!t) return bad("off-for", v, "is not a duration (SECONDS, or 30s, 5m, 2h, 1d; at most 366 days)");
         // Stays apart from r.power_off, so --off-for may come before or after --power-off on the
         // command line.
         r.off_for = Given<MachineTime>{v, *t};
         return std::nullopt;
     }},
    {"back-at-true-time", 0, "", Takes::nothing, "", "power-off",
     "the PC comes back with its clock chip on the true time, as one set\n"
     "in the PC's setup or an emulator started anew has it",
     "",
     "after the power cut the clock chip shows the true time, as a person sets it in the setup or an emulator started again shows it; only with `--power-off`",
     "the chip runs on from where it stood",
     [](RunRequest& r, const std::string&) -> Read {
         // Just a choice noted for later; the clock chip is not touched while options are read.
         r.back_at_true_time = true;
         return std::nullopt;
     }},
    {"cpu", 0, "x86|host", Takes::once, "a CPU", nullptr,
     "run the floppy's CENTRIO.EXE on an emulated 386 (default),\n"
     "or the program built into centurio-pc",
     "", "the floppy's `CENTRIO.EXE` on an emulated 386, or the program linked into `centurio-pc`",
     "`x86` (`host` with `--matrix`)",
     [](RunRequest& r, const std::string& v) -> Read {
         // Both names must match exactly. The default is not set here, because it depends on
         // --matrix: without --cpu, r.cpu keeps the value it had.
         if (v == "x86")
             r.cpu = RunCpu::x86;
         else if (v == "host")
             r.cpu = RunCpu::host;
         else
             return bad("cpu", v, "is neither x86 nor host");
         return std::nullopt;
     }},
    {"trace", 0, "FILE", Takes::once, "a file", nullptr, "one line per machine event (- for standard error)",
     "a file, `-` standard error", "one line per machine event", "none",
     [](RunRequest& r, const std::string& v) -> Read {
         // For this option "-" stands for standard error, unlike --report and --movie, where it is
         // standard output; the reader stores it unchanged.
         r.trace = v;
         return std::nullopt;
     }},
    {"matrix", 0, "", Takes::nothing, "", nullptr,
     "the whole test on every machine, or on every value of the keys\n"
     "named with --set KEY (or KEY=*): one row each",
     "", "the whole test on every machine, or on every value of the keys named with `--set KEY`: one row each", "",
     [](RunRequest& r, const std::string&) -> Read {
         // Only the mode is noted. Which keys to vary comes from the texts that --set collected in
         // r.settings.
         r.matrix = true;
         return std::nullopt;
     }},
    {"matrix-format", 0, "text|json|csv", Takes::once, "a table format", "matrix",
     "how --matrix prints its table (default text)", "", "what `--matrix` prints; only with `--matrix`", "`text`",
     [](RunRequest& r, const std::string& v) -> Read {
         // An exact, lower-case match; an unknown name returns through bad with r.matrix_format as
         // it was.
         if (v == "text")
             r.matrix_format = TableFormat::text;
         else if (v == "json")
             r.matrix_format = TableFormat::json;
         else if (v == "csv")
             r.matrix_format = TableFormat::csv;
         else
             return bad("matrix-format", v, "is not text, json or csv");
         return std::nullopt;
     }},
    {"read-log", 0, "PATH", Takes::once, "a log, floppy folder or floppy image", nullptr,
     "show each line of a CENTURIO.LOG (the file, a floppy folder or\n"
     "a floppy image) as the grid and advice the PC showed, with the\n"
     "machines whose rows are the same; only --screens goes with it",
     "a `CENTURIO.LOG`, a floppy folder or a FAT12 floppy image",
     "shows each line of the log as the PC's grid and advice, and the machines whose rows are the same; with `--screens`, the screens of each line; no other option goes with it",
     "none",
     [](RunRequest& r, const std::string& v) -> Read {
         // The path may be a file, a folder or an image, and this reader does not tell them apart.
         // It also does not refuse the options that may not go with it.
         r.read_log = v;
         return std::nullopt;
     }},
    {"quiet", 0, "", Takes::nothing, "", nullptr, "no summary on standard error at the end", "",
     "no summary line at the end (a run that went wrong still says so)", "",
     [](RunRequest& r, const std::string&) -> Read {
         // Raises the flag only; errors found while reading options are returned as text whether
         // or not it is set.
         r.quiet = true;
         return std::nullopt;
     }},
    {"version", 0, "", Takes::nothing, "", nullptr, "centurio-pc's version", "", "prints `centurio-pc` and its version",
     "",
     [](RunRequest& r, const std::string&) -> Read {
         r.version = true;
         return std::nullopt;
     }},
    {"help", 'h', "", Takes::nothing, "", nullptr, "this text", "", "the options in short", "",
     [](RunRequest& r, const std::string&) -> Read {
         // The one row with a short letter. Help is not printed from here, so a reader of a later
         // option can still report an error.
         r.help = true;
         return std::nullopt;
     }},
};

// A Markdown table cell: a '|' of the text is not the table's.
std::string cell(const std::string& text) {
    // Built character by character: "x86|host" comes out as "x86\|host". A backslash already in
    // the text is copied as it is, not doubled.
    std::string out;
    for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const OptionRow> option_rows() { return kRows; }

// Letter 0 means no short form. An option without a value has "" and not nullptr there, as its
// first character is read to decide whether a value follows.
std::string option_head(const OptionRow& row) {
    std::string head = row.letter ? std::string("-") + row.letter + ", " : "";
    head += std::string("--") + row.name;
    if (*row.value) head += std::string(" ") + row.value;
    return head;
}

std::string usage() {
    // Laid out as help2man reads it: the man page is made from this text.
    std::string text = "Usage: centurio-pc [options]\n"
                       "Powers on a simulated PC/AT with the Centurio test floppy in drive A: and runs the test.\n"
                       "\n"
                       "Options:\n";
    // Width of the option column, not counting the two spaces before it, so help texts start after
    // 24 characters.
    constexpr std::size_t kColumn = 22;
    for (const OptionRow& row : kRows) {
        std::string head = option_head(row);
        // "--floppy DIR" has 12 characters and gets 10 spaces. A head of 22 or more gets two,
        // which pushes its first help line to the right while the lines after it keep to the
        // column.
        head += head.size() < kColumn ? std::string(kColumn - head.size(), ' ') : "  ";
        std::string help = row.help;
        // Each line break gets 24 spaces behind it, to align with the help column. The step of
        // kColumn + 3 is the 25 characters just put in: after a break at 10 the search goes on at
        // 35. Without it the loop would find the same break again and not end.
        for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += kColumn + 3)
            help.replace(at, 1, "\n" + std::string(kColumn + 2, ' '));
        text += "  " + head + help + "\n";
    }
    return text;
}

std::string option_reference() {
    std::string text = "| option | value | what it does | default |\n|---|---|---|---|\n";
    for (const OptionRow& row : kRows) {
        // A lettered row gets two separate code spans and leaves out its value, which suits help,
        // as it takes none. The other heads go through cell, since values such as "text|json|csv"
        // contain the table's separator.
        const std::string head = row.letter ? std::string("`-") + row.letter + "`, `--" + row.name + "`"
                                            : std::string("`").append(cell(option_head(row))) + "`";
        text += "|";
        // Four cells, to match the four columns of the heading. The manual texts are copied
        // without cell, so a bare '|' in one of them would open a further column. An empty text
        // gives " |" with a single space.
        for (const std::string& c :
             {head, std::string(row.manual_values), std::string(row.manual_does), std::string(row.manual_default)})
            text += c.empty() ? " |" : " " + c + " |";
        text += "\n";
    }
    return text;
}

}  // namespace machine::cli
